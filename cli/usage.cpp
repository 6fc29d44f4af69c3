/*
 * Supplies the command line's help as a single constant string, with no logic of its own. The
 * ranges, defaults and exit statuses in it are plain typed text that nothing here derives from the
 * code applying them, so a limit changed elsewhere has to be changed here by hand as well. The
 * statuses 0, 1 and 2 match exit_normal, exit_failure and exit_usage in console/faults.h. There a
 * fault during a step ends with 1, or with 2 when the step was set with a refusal, because the
 * typed values are then at fault.
 */
#include "cli/options.h"

// A raw string literal: line breaks, indentation, quotes and backslashes come out as typed, and
// only a closing parenthesis directly followed by a double quote ends it. The text starts right
// after the opening parenthesis, so no blank line leads it, and it ends with a newline. Print it
// as data, never as a printf format, since the end-wall entry holds a percent sign. Being const at
// namespace scope, the pointer has external linkage only if an extern declaration precedes it.
// With the closing example's B = 1 and T = 0.25, --disc spans 0.25 to 0.625, --end-wall must
// exceed 0.125 and --open-gap defaults to 0.5.
const char* const usage_text = R"(Usage: zobran
  or:  zobran -n N -l MHZ -u MHZ [-r DB] [-g IN -d IN] [OPTION]...
Design a narrow-band combline or interdigital filter of round rods between two
ground planes. With no options, the interactive calculator; with options, one
design, its results on the standard output.

Design (values are read as the calculator reads its answers):
  -r, --ripple=DB        passband ripple in dB: 0 for Butterworth (the default),
                           or from 1e-15 to 3
  -n, --sections=N       number of sections, 0 to 29 (1 to 29 with the rods)
  -l, --lower=MHZ        lower band edge in MHz, from 0.001 to 1000000
  -u, --upper=MHZ        upper band edge in MHz, above the lower and at most
                           2.618 times it
  -g, --ground=IN        ground-plane spacing B in inches, up to 1000 (or in
                           the --units)
  -d, --diameter=IN      rod diameter T in inches, below B (with --ground;
                           without both, only the element values and
                           couplings)
      --units=UNITS      lengths typed and shown in in (the default) or mm
  -f, --format=FORMAT    results as text (the default) or json

Rods:
      --topology=TOPOLOGY
                         interdigital (the default: quarter-wave rods grounded
                           at alternate ends) or combline (shorter rods
                           grounded at one end, each loaded by a capacitance)
      --theta=DEG        the combline rods' electrical length at the centre
                           frequency, 10 to 80 degrees (default 45)

Response of the designed filter:
      --response         add a summary: loss, ripple, return loss, 3 dB points,
                           group delay, the rods' next passband, and the
                           attenuation at each --reject
      --reject=MHZ       a frequency for the summary's rejection (repeatable)
      --qu=Q             unloaded Q of every resonator, 0 for lossless (default:
                           an estimate for copper rods with the dimensions,
                           lossless without them)
      --touchstone=FILE  write S-parameters as a Touchstone 1.1 two-port file
      --plot=FILE        write an SVG plot of |S21|, |S11| and group delay
                           (FILE - is the standard output, then without the
                           results; no file appears unless all are written)
      --sweep=F1:F2[:POINTS]
                         frequencies of the files and the plot in MHz (default
                           2 bandwidths beyond either edge, 1001 points or
                           enough for 10 between reflection zeros)
      --as-built         the file and the plot, and a second summary, for the
                           filter tapped at the report's tapping point
                           (combline rods: at the prototype's taps)
      --tuning           add a tuning table: the group delay of S11 at the
                           centre looking into resonators 1 to k

Full-wave check of the housing by openEMS (needs the dimensions):
      --em=DIR           model the housing, run openEMS in DIR (kept), add its
                           response beside the circuit model's
      --em-cells=N       mesh cells across a rod, even (default 12)
      --em-threads=N     openEMS's threads (default: every CPU it may use)
      --em-touchstone=FILE
                         write the full-wave S-parameters as a Touchstone file
      --em-tune[=RUNS]   correct the rods' lengths, spacings and taps by the
                           resonators, couplings and external Qs extracted
                           from each run, until they are the design's, or
                           RUNS runs (default 5, at most 20); each run in
                           DIR/run-K, the best one's dimensions in
                           DIR/dimensions.txt
      --em-full-run      run openEMS until the energy has fallen 50 dB, rather
                           than end once the signals are a few damped
                           resonances and carry them on by their fit

With the rods, build the taps named "to build": they give the designed
response; the report's tapping point comes with the ripple it gives.

Housing (with the dimensions; LEN in the --units):
      --end-wall=LEN     end walls at LEN from the end rods' centres (default:
                           the least distance that changes an end rod's
                           impedance by 1 %); above T / 2
      --open-gap=LEN     gap between a rod's open end and the wall opposite
                           (default B / 2)
      --no-end-correction
                         interdigital rods keep the quarter-wave length, not
                           shortened for their open ends' capacitance (in
                           the results, the drawings and --em alike)
      --disc=LEN         combline: the loading disc's diameter, T to (B + T) / 2
                           (default T, or larger where a gap is below the least)
      --min-gap=LEN      combline: the least disc gap to build (default 0.3 mm)
      --tap=WHICH        the end rods' taps: prototype (the default) or report
                           (interdigital)
      --tap-lead=LEN     the round lead from each end's connector, in the end
                           wall, to its rod (default 1.27 mm, an SMA
                           connector's pin); the taps and end rods make up
                           for it
      --drawing=FILE     write an SVG drawing of the housing, dimensioned
      --dxf=FILE         write the housing's plan and section as a DXF file

Tolerances (with the dimensions; they add the response's summary):
      --tolerance=SPEC   SPEC spacing=X, diameter=X, length=X or tap=X: every
                           such dimension made within plus or minus X (in the
                           --units),
                           each drawn independently (repeatable, one of each)
      --trials=N         built filters to simulate, 1 to 1000000 (default 1000)
      --seed=S           the draws' seed, a whole number (default 1); the same
                           seed gives the same results on any number of threads
      --threads=N        threads for the trials (default: the CPUs this process
                           may run on)
      --spec-return-loss=DB
                         the passband return loss a built filter must reach
                           before tuning, for the yield

The filter as built (with the dimensions, 2 sections or more):
      --measured=FILE    fit the design's chain of resonators to a two-port
                           Touchstone file of the filter: each resonator,
                           coupling and external Q, and what to change (in
                           the --units); the files and the plot show the
                           filter after the changes and the file's traces

  -h, --help             show this help and exit
  -V, --version          show the version and exit

Example: the rod spacings and tap heights of a 0.1 dB five-section design
  zobran -r 0.1 -n 5 -l 140 -u 150 -g 1 -d 0.25

Exit status: 0 when the design is complete, 1 when an arithmetic fault, an
output that cannot be written or a failed openEMS run ends it, or no chain
fits the --measured file, 2 for a usage error, a --measured file that cannot
be read, or --em without openEMS.
)";
