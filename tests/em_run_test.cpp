// The full-wave check as a user meets it: whole runs of the program with
// openEMS, with a PATH that lacks it, with an openEMS that fails and with a
// run ended by SIGTERM. The real runs are coarse (8 cells across a rod)
// and take about a minute each on two cores.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/process_run.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const std::vector<std::string> three_sections = {"-r", ".1",   "-n", "3", "-l", "950",
                                                 "-u", "1050", "-g", "1", "-d", ".25"};

std::string temp_dir(const std::string& name)
{
    return testing::TempDir() + "em_run_" + std::to_string(getpid()) + "_" + name;
}

// PATH for the length of a test.
class PathSet {
public:
    explicit PathSet(const std::string& path) : old_(std::getenv("PATH"))
    {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathSet() { setenv("PATH", old_.c_str(), 1); }
    PathSet(const PathSet&) = delete;
    PathSet& operator=(const PathSet&) = delete;
    PathSet(PathSet&&) = delete;
    PathSet& operator=(PathSet&&) = delete;

private:
    std::string old_;
};

ProcessRun run_design(std::vector<std::string> extra, std::chrono::milliseconds patience = 10s)
{
    ProcessSetup setup;
    setup.arguments = three_sections;
    setup.arguments.insert(setup.arguments.end(), extra.begin(), extra.end());
    setup.patience = patience;
    return run_process(ZOBRAN_PROGRAM, setup);
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(EmRun, WithoutOpenemsNamesTheDebianPackage)
{
    const std::string dir = temp_dir("missing");
    PathSet path("/nonexistent");
    const ProcessRun run = run_design({"--em=" + dir});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zobran: --em needs openEMS, which is not installed; the Debian "
                          "package openems provides it\n");
    EXPECT_FALSE(exists(dir));
}

// A stand-in that fails as openEMS might, after two lines of progress: its
// log, and status 3.
const char* const failing_log =
    "[@        4s] Timestep:        12717 || Speed:  199.2 MC/s (3.151e-04 s/TS) || Energy: "
    "~1.67e-14 (- 2.51dB)\n"
    "[@        8s] Timestep:        25704 || Speed:  203.6 MC/s (3.083e-04 s/TS) || Energy: "
    "~2.16e-15 (-11.38dB)\n"
    "Error: cannot read the model\n";

std::string failing_openems()
{
    std::string bin = temp_dir("failing_bin");
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "/openEMS") << "#!/bin/sh\nprintf '%s' '" << failing_log << "'\nexit 3\n";
    chmod((bin + "/openEMS").c_str(), 0755);
    return bin;
}

TEST(EmRun, AFileInTheFolderPlaceIsLeftAlone)
{
    const std::string dir = temp_dir("a_file");
    std::ofstream(dir) << "kept\n";
    const std::string path_of_failing = failing_openems(); // never reached
    PathSet path(path_of_failing);
    const ProcessRun run = run_design({"--em=" + dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zobran: cannot make the folder " + dir + ": File exists\n");
    std::ifstream in(dir);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "kept\n");
    std::remove(dir.c_str());
    std::filesystem::remove_all(path_of_failing);
}

TEST(EmRun, AFailureOfOpenemsNamesItsLog)
{
    const std::string dir = temp_dir("failing");
    const std::string touchstone = dir + ".s2p";
    const std::string path_of_failing = failing_openems();
    PathSet path(path_of_failing);
    const ProcessRun run = run_design({"--em=" + dir, "--em-touchstone=" + touchstone});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    const std::string log = dir + "/calibration/openems.log";
    EXPECT_EQ(run.errors,
              "zobran: openEMS failed: openEMS ended with status 3; its log is " + log + "\n");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), failing_log);
    EXPECT_TRUE(exists(dir + "/calibration/model.xml")); // kept for the user
    EXPECT_FALSE(exists(touchstone));
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(path_of_failing);
}

// With the standard error a terminal, a progress line redrawn in place
// before the failure's line; through a pipe (above) nothing but that line.
TEST(EmRun, ProgressOnATerminal)
{
    const std::string dir = temp_dir("progress");
    const std::string path_of_failing = failing_openems();
    PathSet path(path_of_failing);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args = {ZOBRAN_PROGRAM};
    args.insert(args.end(), three_sections.begin(), three_sections.end());
    args.push_back("--em=" + dir);
    std::vector<char*> argv = argument_pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(slave, 2);
        close(master);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break; // EIO once the program and its children have closed the terminal
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // The terminal's line discipline makes each LF a CR LF.
    const std::string erase = "\x1b[K";
    EXPECT_EQ(seen, "\rzobran: openEMS, the mesh's calibration: step 12717, energy -2.5 dB, about "
                    "0 s left" +
                        erase +
                        "\rzobran: openEMS, the mesh's calibration: step 25704, energy -11.4 dB, "
                        "about 0 s left" +
                        erase + "\r" + erase +
                        "zobran: openEMS failed: openEMS ended with status "
                        "3; its log is " +
                        dir + "/calibration/openems.log\r\n");
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(path_of_failing);
}

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    pid_t child = 0;
    while (in >> child)
        children.push_back(child);
    return children;
}

TEST(EmRun, SigtermEndsOpenemsTooAndWritesNoResult)
{
    const std::string dir = temp_dir("terminated");
    const std::string touchstone = dir + ".s2p";
    std::vector<std::string> args = {ZOBRAN_PROGRAM};
    args.insert(args.end(), three_sections.begin(), three_sections.end());
    args.insert(args.end(),
                {"--em=" + dir, "--em-cells=8", "--em-threads=1", "--em-touchstone=" + touchstone});
    std::vector<char*> argv = argument_pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 200 && children.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        children = children_of(pid);
    }
    ASSERT_EQ(children.size(), 1u) << "openEMS never started";
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // openEMS, reparented once the program ended, is gone soon after.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = kill(children.front(), 0) != 0;
        if (!gone) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_FALSE(exists(touchstone));
    std::filesystem::remove_all(dir);
}

json em_of(const ProcessRun& run)
{
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(run.timed_out);
    return json::parse(run.output);
}

// The 3-section, 0.1 dB design from 950 to 1050 MHz between planes 1 in
// apart, rods 0.25 in: its housing computed in full.
class EmRealRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(std::system("command -v openEMS >/dev/null") == 0)
            << "openEMS is not installed (Debian package openems)";
    }

    static json check(const std::string& name, std::vector<std::string> extra)
    {
        const std::string dir = temp_dir(name);
        extra.insert(extra.begin(), {"--em=" + dir, "-f", "json", "--em-threads=2"});
        json results = em_of(run_design(extra, 600s));
        std::filesystem::remove_all(dir);
        return results;
    }
};

// |S21| in dB at each frequency of a Touchstone file the program wrote.
std::vector<std::pair<double, double>> s21_db_of(const std::string& path)
{
    std::vector<std::pair<double, double>> points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!' || line[0] == '#') continue;
        std::istringstream words(line);
        double f = 0;
        double s11_db = 0;
        double s11_deg = 0;
        double s21_db = 0;
        words >> f >> s11_db >> s11_deg >> s21_db;
        points.emplace_back(f, s21_db);
    }
    return points;
}

// One test of five runs, so that ctest, which runs each test in a process
// of its own, runs the coarse corrected one once: the corrected rods centre
// the filter, uncorrected ones put it low, and a finer mesh, whose slow
// wave differs, agrees on the centre once each mesh's is taken out. The
// coarse run ends early, its ring-down carried on by the fit, and gives
// what the same run to the energy's full fall gives; run again on one
// thread, slower, it ends at another step and gives the same file.
TEST_F(EmRealRun, ThreeSectionDesignCentredLowUncorrectedAndAgreedByTwoMeshes)
{
    const std::string touchstone = temp_dir("corrected.s2p");
    const json corrected = check("corrected", {"--em-cells=8", "--em-touchstone=" + touchstone});
    const double f_center = corrected["couplings"]["f_center_mhz"];
    const json& em = corrected["em"];
    const json& full_wave = em["full_wave"];
    EXPECT_EQ(em["end"], "extended");
    const json& extension = em["extension"];
    EXPECT_GE(extension["terms"].get<int>(), 6); // the three resonances at least
    EXPECT_LT(extension["held_out_error"].get<double>(), 1e-2);
    EXPECT_LE(extension["fall_db"].get<double>(), -25);
    EXPECT_GT(extension["fall_db"].get<double>(), -35);
    EXPECT_LE(extension["fitted_to_ns"].get<double>(), extension["run_end_ns"].get<double>());
    EXPECT_GT(extension["extended_to_ns"].get<double>(), extension["run_end_ns"].get<double>());

    // The slower run in text: its end said as the signals' fall.
    const std::string slower_dir = temp_dir("slower");
    const std::string slower_touchstone = temp_dir("slower.s2p");
    const ProcessRun slower = run_design({"--em=" + slower_dir, "--em-threads=1", "--em-cells=8",
                                          "--em-touchstone=" + slower_touchstone},
                                         600s);
    std::filesystem::remove_all(slower_dir);
    EXPECT_EQ(slower.status, 0) << slower.errors;
    char fall[16];
    std::snprintf(fall, sizeof fall, "%.1f", -extension["fall_db"].get<double>());
    EXPECT_NE(slower.output.find(": the signals fell " + std::string(fall) + " dB\n"),
              std::string::npos)
        << slower.output;
    EXPECT_NE(slower.output.find("Ring-down carried on"), std::string::npos);
    EXPECT_EQ(file_text(slower_touchstone), file_text(touchstone));
    std::remove(slower_touchstone.c_str());

    const std::string full_touchstone = temp_dir("full.s2p");
    const json full =
        check("full", {"--em-cells=8", "--em-full-run", "--em-touchstone=" + full_touchstone});
    EXPECT_EQ(full["em"]["end"], "energy");
    EXPECT_LT(full["em"]["energy_db"].get<double>(), -50);
    EXPECT_GT(full["em"]["time_steps"].get<long>(), em["time_steps"].get<long>());
    EXPECT_NEAR(full_wave["centre_mhz"].get<double>() /
                    full["em"]["full_wave"]["centre_mhz"].get<double>(),
                1, 1e-3);
    const std::vector<std::pair<double, double>> early_s21 = s21_db_of(touchstone);
    const std::vector<std::pair<double, double>> full_s21 = s21_db_of(full_touchstone);
    ASSERT_EQ(early_s21.size(), full_s21.size());
    double worst = 0;
    for (std::size_t i = 0; i < early_s21.size(); ++i)
        if (early_s21[i].first >= 950 && early_s21[i].first <= 1050)
            worst = std::max(worst, std::fabs(early_s21[i].second - full_s21[i].second));
    EXPECT_LT(worst, 0.1);
    std::remove(full_touchstone.c_str());
    EXPECT_NEAR(full_wave["centre_mhz"].get<double>() / f_center, 1, 0.015);
    EXPECT_NEAR(full_wave["bandwidth_3db_mhz"].get<double>() /
                    em["circuit"]["bandwidth_3db_mhz"].get<double>(),
                1, 0.12);
    EXPECT_NEAR(em["circuit"]["centre_mhz"].get<double>(), f_center, 0.01 * f_center);
    EXPECT_GT(em["cells"].get<long>(), 0);
    EXPECT_GT(em["time_steps"].get<long>(), 0);
    // The full-wave response extracted: a chain of the design's three
    // resonators, fitted to S11 and S21, whether or not it fits.
    const json& extraction = em["extraction"];
    EXPECT_EQ(extraction["resonators"].size(), 3u);
    EXPECT_EQ(extraction["couplings"].size(), 2u);
    EXPECT_FALSE(extraction["s22_used"].get<bool>());
    EXPECT_GT(extraction["points_used"].get<long>(), 100);
    // With the taps' leads in the model the chain fits, the run's ports at
    // the connectors leave no cable's delay (fitted without the leads, 0.08
    // ns of their phase came out as one), and the changes are advised: the
    // external Qs low, the taps to come down.
    EXPECT_TRUE(extraction["fit"]["fits"].get<bool>()) << extraction["fit"]["reason"];
    EXPECT_EQ(extraction["fit"]["model"], "as_built");
    for (int port = 0; port < 2; ++port)
        EXPECT_LT(std::fabs(extraction["port_delay_ns"][port].get<double>()), 0.03);
    EXPECT_LT(extraction["external_q"]["tap_change_input_in"].get<double>(), 0);
    EXPECT_LT(extraction["external_q"]["tap_change_output_in"].get<double>(), 0);
    // The file as scikit-rf reads it: the default sweep's points, lossless.
    ProcessSetup reader;
    reader.arguments = {ZOBRAN_EM_TOUCHSTONE_READER, touchstone, "1001", "0.01"};
    const ProcessRun read = run_process(ZOBRAN_SYSTEM_PYTHON, reader);
    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    std::remove(touchstone.c_str());

    const json uncorrected = check("uncorrected", {"--em-cells=8", "--no-end-correction"});
    const double low = uncorrected["em"]["full_wave"]["centre_mhz"];
    EXPECT_LT(low, 0.96 * f_center);
    EXPECT_NEAR(uncorrected["em"]["rod_length_in"].get<double>(),
                corrected["layout"]["rod_length_in"].get<double>(), 1e-12);

    const json fine = check("fine", {"--em-cells=12"});
    const double centre = full_wave["centre_mhz"];
    const double fine_centre = fine["em"]["full_wave"]["centre_mhz"];
    const double slow = em["slow_wave_factor"];
    const double fine_slow = fine["em"]["slow_wave_factor"];
    EXPECT_GT(std::fabs(slow - fine_slow), 0.01); // the meshes' slow waves differ
    EXPECT_NEAR(centre / fine_centre, 1, 0.003);
    std::cout << "f_center " << f_center << " MHz; 8 cells: centre " << centre << ", bandwidth "
              << full_wave["bandwidth_3db_mhz"] << " (circuit "
              << em["circuit"]["bandwidth_3db_mhz"] << "), v/c " << slow << "; uncorrected: centre "
              << low << "; 12 cells: centre " << fine_centre << ", v/c " << fine_slow << "\n";
}

// The 3-section combline example at 45 degrees, 960 to 1040 MHz, B = 1 in,
// T = 0.25 in: its rods carry discs, their gaps metal across to the wall
// as built, and the full-wave filter centres where it was designed (a
// lumped capacitor across the open gap put it 18 % low), on 8 cells across
// a rod and on 12 alike: the disc's section is meshed as finely as its gap
// whatever the rods' cells. The two meshes run side by side.
TEST_F(EmRealRun, ComblineDiscsCentreTheDesign)
{
    auto run = [](int cells) {
        const std::string dir = temp_dir("combline_" + std::to_string(cells));
        ProcessSetup setup;
        setup.arguments = {"-r",
                           ".1",
                           "-n",
                           "3",
                           "-l",
                           "960",
                           "-u",
                           "1040",
                           "-g",
                           "1",
                           "-d",
                           ".25",
                           "--topology=combline",
                           "--theta=45",
                           "--em=" + dir,
                           "--em-cells=" + std::to_string(cells),
                           "--em-threads=2",
                           "-f",
                           "json"};
        setup.patience = 880s;
        ProcessRun result = run_process(ZOBRAN_PROGRAM, setup);
        std::filesystem::remove_all(dir);
        return result;
    };
    std::future<ProcessRun> fine = std::async(std::launch::async, run, 12);
    const json results = em_of(run(8));
    const json fine_results = em_of(fine.get());
    const double f_center = results["couplings"]["f_center_mhz"];
    EXPECT_EQ(results["housing"]["disc_choice"], "enlarged");
    const json& em = results["em"];
    EXPECT_EQ(em["end"], "extended");
    const double centre = em["full_wave"]["centre_mhz"];
    const double fine_centre = fine_results["em"]["full_wave"]["centre_mhz"];
    EXPECT_NEAR(centre / f_center, 1, 0.015);
    EXPECT_NEAR(fine_centre / centre, 1, 0.005);
    std::cout << "combline: f_center " << f_center << " MHz; 8 cells: centre " << centre
              << "; 12 cells: centre " << fine_centre << "\n";
}

} // namespace

namespace {

const std::vector<std::string> tuned_example = {"-r", ".1",   "-n", "3", "-l", "960",
                                                "-u", "1040", "-g", "1", "-d", ".25"};

// The housing of a tuned run: the best run's dimensions (em.tune's) in its
// rods, the analytic ones beside them, the box longer or shorter by the
// spacings with both end walls kept; its drawing and CAD file read back by
// the drawing tests' reader, holding them.
void check_tuned_housing(const json& results, const std::string& results_file,
                         const std::string& drawing, const std::string& cad)
{
    const json& tune = results["em"]["tune"];
    const json& dimensions = tune["dimensions"];
    const json& housing = results["housing"];
    EXPECT_EQ(housing["tuned_by_run"], tune["best_run"]);
    const json& rods = housing["rods"];
    ASSERT_EQ(rods.size(), dimensions["rods"].size());
    for (std::size_t i = 0; i < rods.size(); ++i) {
        const json& rod = rods[i];
        const json& tuned = dimensions["rods"][i];
        EXPECT_EQ(rod["length_in"], tuned["length_in"]) << rod;
        EXPECT_EQ(rod["analytic_length_in"], tuned["analytic_length_in"]) << rod;
        if (i == 0) {
            EXPECT_EQ(rod["x_in"], rod["analytic_x_in"]);
            continue;
        }
        const json& pair = dimensions["pairs"][i - 1];
        EXPECT_NEAR(rod["x_in"].get<double>() - rods[i - 1]["x_in"].get<double>(),
                    pair["centre_spacing_in"].get<double>(), 1e-12);
        EXPECT_NEAR(rod["analytic_x_in"].get<double>() - rods[i - 1]["analytic_x_in"].get<double>(),
                    pair["analytic_centre_spacing_in"].get<double>(), 1e-12);
    }
    const json& taps = dimensions["taps"];
    EXPECT_EQ(rods.front()["tap_height_in"], taps["input_height_in"]);
    EXPECT_EQ(rods.back()["tap_height_in"], taps["output_height_in"]);
    EXPECT_EQ(rods.front()["analytic_tap_height_in"], taps["analytic_input_height_in"]);
    EXPECT_EQ(rods.back()["analytic_tap_height_in"], taps["analytic_output_height_in"]);
    const double end_wall = housing["end_wall_in"];
    EXPECT_NEAR(housing["inside_length_in"].get<double>() - rods.back()["x_in"].get<double>(),
                end_wall, 1e-12);
    EXPECT_NEAR(housing["analytic_inside_length_in"].get<double>() -
                    rods.back()["analytic_x_in"].get<double>(),
                end_wall, 1e-12);
    std::ofstream(results_file) << results.dump();
    ProcessSetup reader;
    reader.arguments = {ZOBRAN_HOUSING_FILES_READER,
                        "--tuned",
                        drawing,
                        cad,
                        results_file,
                        results["inputs"]["rod_diameter_in"].dump()};
    const ProcessRun read = run_process(ZOBRAN_SYSTEM_PYTHON, reader);
    EXPECT_EQ(read.status, 0) << read.output << read.errors;
}

// The interdigital example tuned full-wave on the coarse mesh: its best
// run has the circuit model's passband, as the issue asks of the loop (a
// ripple of at most 0.3 dB, a return loss of at least 13.4 dB, the centre
// within 0.3 % and the 3 dB bandwidth within 3 % of the circuit model's),
// in at most 5 runs; the first run, the analytic housing, has not. The
// housing, its drawing and its CAD file are the best run's, the analytic
// values beside them in the JSON.
TEST_F(EmRealRun, TuningBringsTheExampleToTheCircuitModel)
{
    const std::string dir = temp_dir("tuned");
    const std::string drawing = dir + "-drawing.svg";
    const std::string cad = dir + "-housing.dxf";
    ProcessSetup setup;
    setup.arguments = tuned_example;
    setup.arguments.insert(setup.arguments.end(),
                           {"--em=" + dir, "-f", "json", "--em-threads=2", "--em-cells=8",
                            "--em-tune", "--drawing=" + drawing, "--dxf=" + cad});
    setup.patience = 900s;
    const ProcessRun run = run_process(ZOBRAN_PROGRAM, setup);
    const json results = em_of(run);
    const json& em = results["em"];
    const json& tune = em["tune"];
    const json& history = tune["history"];
    ASSERT_GE(history.size(), 2U);
    EXPECT_LE(tune["runs"].get<int>(), 5);
    EXPECT_GT(std::fabs(history[0]["external_q_error"].get<double>()), 0.1);
    EXPECT_EQ(history[0]["correction"], "rods_physics");
    for (std::size_t i = 1; i + 1 < history.size(); ++i)
        EXPECT_EQ(history[i]["correction"], "broyden");
    EXPECT_TRUE(history.back()["correction"].is_null());
    const int best = tune["best_run"];
    const json& full_wave = em["full_wave"];
    EXPECT_EQ(full_wave["ripple_db"],
              history[static_cast<std::size_t>(best - 1)]["full_wave"]["ripple_db"]);
    const json& circuit = em["circuit"];
    EXPECT_LE(full_wave["ripple_db"].get<double>(), 0.3);
    EXPECT_GE(full_wave["min_return_loss_db"].get<double>(), 13.4);
    EXPECT_NEAR(full_wave["centre_mhz"].get<double>() / circuit["centre_mhz"].get<double>(), 1,
                0.003);
    EXPECT_NEAR(full_wave["bandwidth_3db_mhz"].get<double>() /
                    circuit["bandwidth_3db_mhz"].get<double>(),
                1, 0.03);
    // The kept dimensions are the best run's, as the JSON gives them.
    const std::string kept = file_text(dir + "/dimensions.txt");
    EXPECT_NE(kept.find("Dimensions of run " + std::to_string(best) + " ( inches )"),
              std::string::npos)
        << kept;
    const double tap = tune["dimensions"]["taps"]["input_height_in"];
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.4f", tap);
    EXPECT_NE(kept.find(digits), std::string::npos) << kept;
    check_tuned_housing(results, dir + "-results.json", drawing, cad);
    std::cout << "tuned in " << tune["runs"] << " runs, best " << best << ":";
    for (const json& h : history)
        std::cout << " [" << h["resonator_offset_bw"] << " bw, " << h["coupling_error"] << ", "
                  << h["external_q_error"] << "; " << h["full_wave"]["ripple_db"] << " dB, "
                  << h["full_wave"]["min_return_loss_db"] << " dB]";
    std::cout << "\n";
    std::filesystem::remove_all(dir);
    for (const std::string& file : {drawing, cad, dir + "-results.json"})
        std::remove(file.c_str());
}

// Ctrl+C during the second run: openEMS ends, the program ends by the
// signal with no result, and the standard error says that run 1's
// dimensions are kept in the folder, and lists them.
TEST_F(EmRealRun, InterruptedTuningKeepsTheLastCompletedRun)
{
    const std::string dir = temp_dir("tune_interrupted");
    const std::string errors = dir + ".errors";
    std::vector<std::string> args = {ZOBRAN_PROGRAM};
    args.insert(args.end(), tuned_example.begin(), tuned_example.end());
    args.insert(args.end(), {"--em=" + dir, "--em-cells=8", "--em-threads=2", "--em-tune"});
    std::vector<char*> argv = argument_pointers(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Run 2's folder appears once run 1 is complete.
    for (int i = 0; i < 6000 && !exists(dir + "/run-2/model.xml"); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(exists(dir + "/run-2/model.xml")) << "run 2 never started";
    std::this_thread::sleep_for(1s);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    const std::string said = file_text(errors);
    EXPECT_NE(said.find("zobran: --em-tune: run 2 did not complete; the dimensions of run 1, the "
                        "best, are kept in " +
                        dir + "/dimensions.txt\n"),
              std::string::npos)
        << said;
    const std::string kept = file_text(dir + "/dimensions.txt");
    EXPECT_NE(kept.find("Dimensions of run 1 ( inches )"), std::string::npos) << kept;
    EXPECT_NE(said.find(kept), std::string::npos) << said;
    EXPECT_FALSE(exists(dir + "/dimensions.txt.new"));
    std::filesystem::remove_all(dir);
    std::remove(errors.c_str());
}

} // namespace
