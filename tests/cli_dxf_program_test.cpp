// The DXF file is written by zobran-dxf, which zobran runs in its place: as
// an installation meets it, a copy of zobran in a folder of its own, with
// its helper where an installation puts it, beside it, or nowhere.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> design = {"-r", ".1",  "-n", "5", "-l", "140",
                                         "-u", "150", "-g", "1", "-d", ".25"};

// Where an installation puts zobran-dxf for a zobran in bin/.
fs::path installed_helper(const fs::path& root)
{
    return (root / "bin" / ZOBRAN_DXF_PROGRAM).lexically_normal();
}

void copy_program(const char* program, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(program, to);
}

struct HelperCase {
    const char* name;
    // Puts zobran-dxf, or a file that cannot run, under the folder.
    std::function<void(const fs::path&)> place;
    // The error line, or empty where the file is written.
    std::function<std::string(const fs::path&)> error;
};

ProcessSetup setup_of(const std::vector<std::string>& arguments, const std::string& input = "")
{
    ProcessSetup setup;
    setup.arguments = arguments;
    setup.input = input;
    return setup;
}

void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.name; }

class DxfProgram : public ::testing::TestWithParam<HelperCase> {};

TEST_P(DxfProgram, WritesTheFileOrSaysWhyNot)
{
    const fs::path root =
        fs::temp_directory_path() / ("zobran_dxf_" + std::to_string(getpid()) + GetParam().name);
    fs::remove_all(root);
    const fs::path program = root / "bin" / "zobran";
    copy_program(ZOBRAN_PROGRAM, program);
    GetParam().place(root);
    const fs::path dxf = root / "housing.dxf";
    const ProcessRun run =
        run_process(program.c_str(), setup_of(with(design, {"--dxf=" + dxf.string()})));
    const std::string error = GetParam().error(root);
    if (error.empty()) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, zobran(design).output);
        EXPECT_EQ(read_file(dxf), zobran(with(design, {"--dxf=-"})).output);
    } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "zobran: --dxf: cannot run " + error + "\n");
        EXPECT_FALSE(fs::exists(dxf));
    }
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Helpers, DxfProgram,
    ::testing::Values(
        HelperCase{"Installed",
                   [](const fs::path& root) { copy_program(ZOBRAN_DXF, installed_helper(root)); },
                   [](const fs::path&) { return std::string(); }},
        HelperCase{"Missing", [](const fs::path&) {},
                   [](const fs::path& root) {
                       return installed_helper(root).string() + ": No such file or directory";
                   }},
        // Beside the program, as the build puts it, it comes first.
        HelperCase{"BesideButNotExecutable",
                   [](const fs::path& root) {
                       copy_program(ZOBRAN_DXF, installed_helper(root));
                       copy_program(ZOBRAN_DXF, root / "bin" / "zobran-dxf");
                       fs::permissions(root / "bin" / "zobran-dxf",
                                       fs::perms::owner_read | fs::perms::owner_write);
                   },
                   [](const fs::path& root) {
                       return (root / "bin" / "zobran-dxf").string() + ": Permission denied";
                   }}),
    [](const ::testing::TestParamInfo<HelperCase>& info) { return std::string(info.param.name); });

// Without its helper zobran is whole but for the DXF file: the dialogue,
// the other files, help and the refusals of the options, the DXF's among
// them, which come before any hand-over.
TEST(DxfProgram, EverythingElseRunsWithoutIt)
{
    const fs::path root = fs::temp_directory_path() / ("zobran_dxf_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path program = root / "bin" / "zobran";
    copy_program(ZOBRAN_PROGRAM, program);
    const std::vector<ProcessSetup> runs = {
        setup_of({}, "\n0\n3\n140\n150\n\n1\n.25\ny\n"),
        setup_of(with(design, {"--drawing=-"})),
        setup_of({"--help"}),
        setup_of({"-n", "0", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "--dxf=x.dxf"}),
        setup_of(with(design, {"--dxf=-", "--drawing=-"})),
    };
    for (const ProcessSetup& setup : runs) {
        const ProcessRun alone = run_process(program.c_str(), setup);
        const ProcessRun built = run_process(ZOBRAN_PROGRAM, setup);
        EXPECT_EQ(alone.status, built.status) << alone.errors;
        EXPECT_EQ(alone.output, built.output);
        EXPECT_EQ(alone.errors, built.errors);
    }
    fs::remove_all(root);
}

} // namespace
