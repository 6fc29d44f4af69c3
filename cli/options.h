// The command line: which of the program's uses it asks for, and the values
// of a design from options, read by the number rules of the dialogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Action { dialogue, help, version, design, usage_error };
enum class ResultFormat { text, json };

struct Sweep {
    double f_first_mhz = 0;
    double f_last_mhz = 0;
    int points = 1001;
};

// The design values as they were typed, for the messages that quote them.
struct TypedValues {
    std::string ripple;
    std::string sections;
    std::string lower;
    std::string upper;
    std::string ground;
    std::string diameter;
};

struct DesignOptions {
    float ripple_db = 0;
    std::int16_t sections = 0;
    float f_lower = 0;
    float f_upper = 0;
    bool dimensions = false; // both the ground-plane spacing and the rod diameter
    float ground_spacing = 0;
    float rod_diameter = 0;
    ResultFormat format = ResultFormat::text;
    TypedValues typed;

    // The response of the designed filter.
    bool response = false;
    std::optional<double> qu; // unloaded Q; 0 is lossless
    std::vector<double> reject_mhz;
    std::string touchstone_path;
    std::string plot_path;
    std::optional<Sweep> sweep;
    bool as_built = false;
    bool tuning = false;
};

struct CommandLine {
    Action action = Action::dialogue;
    DesignOptions design;
    std::string error; // of a usage error: what is wrong, naming the option
};

// No arguments at all is the dialogue. Reads argv with getopt_long, so it
// is not reentrant.
CommandLine parse_command_line(int argc, char** argv);

// What --help prints.
extern const char* const usage_text;
