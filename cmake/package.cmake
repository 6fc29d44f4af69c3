# The Debian package: `cpack -G DEB` in a build folder, or
# `cmake --workflow --preset package` from the source tree. It holds what
# `cmake --install` puts under /usr (the program, its manual page, the
# copyright and the changelog) and the package checker's one override.

# The project maintains the package. The default is a role with an address
# that lintian accepts and no mail reaches; whoever ships the package names
# a real contact here.
set(ZOBRAN_PACKAGE_MAINTAINER "The zobran project <zobran@users.noreply.invalid>"
  CACHE STRING "The Maintainer field of the package and the changelog's signature")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zobran)
set(CPACK_PACKAGE_VENDOR "The zobran project")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "narrow-band combline and interdigital round-rod filter calculator")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive text-console calculator for radio-frequency engineers. It
designs narrow-band coupled-resonator band-pass filters of round rods between
two ground planes, in combline or interdigital form, of up to 29 resonators.

From the passband ripple (0 dB for a maximally flat response, more for equal
ripple), the number of sections and the band edges it shows the lowpass
element values and couplings; from the ground-plane spacing and the rod
diameter it warns where the design procedure loses accuracy and prints the
rod spacings and the tapping point.

It runs in an 80-column terminal with its own line editor, and just as well
with redirected input and output, so that a design can be scripted.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything `cmake --install` installs and the lintian override, which
# only the package carries, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOBRAN_PACKAGE_MAINTAINER}")
# Dependencies come from the shared libraries the binary needs, as
# dpkg-shlibdeps finds them; the static program needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The full-wave check (--em) runs openEMS when it is installed; nothing
# else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS openems)

include(CPack)
