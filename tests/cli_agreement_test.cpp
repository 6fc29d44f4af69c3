// A design from options and the same design typed into the dialogue give
// the same numbers: every number of the JSON results, printed through the
// template or free format its screen uses, is a line of the transcript.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/number_format.h"
#include "layout/accuracy_check.h"
#include "layout/spacing_report.h"
#include "synthesis/element_table.h"
#include "tests/command_line.h"

namespace {

struct Answers {
    std::string ripple, sections, lower, upper, ground, diameter;
};

std::string decimal(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

Answers generated_design(std::mt19937& random)
{
    constexpr double ripples[] = {0, 0, 0.01, 0.1, 0.2, 0.5, 1, 2, 3};
    std::uniform_int_distribution<int> ripple_pick(0, std::size(ripples) - 1);
    std::uniform_int_distribution<int> sections(1, 29);
    std::uniform_real_distribution<double> unit(0, 1);
    double lower = std::pow(10.0, unit(random) * 4.3);
    double width = 0.002 + unit(random) * 0.4;
    double ground = 0.25 + unit(random) * 4.75;
    double diameter = ground * (0.05 + unit(random) * 0.25);
    return {decimal(ripples[ripple_pick(random)], 3),
            std::to_string(sections(random)),
            decimal(lower, 6),
            decimal(lower * (1 + width), 6),
            decimal(ground, 4),
            decimal(diameter, 4)};
}

// The dialogue's answers: the start-up key, the four inputs, the pause,
// the two dimensions, then CR for the accuracy choice where there is one
// and for the closing question.
std::string script_of(const Answers& a)
{
    return "\n" + a.ripple + "\n" + a.sections + "\n" + a.lower + "\n" + a.upper + "\n\n" +
           a.ground + "\n" + a.diameter + "\n\n\n";
}

std::string formatted(std::string_view tmpl, const std::vector<PrintValue>& values)
{
    return template_format(tmpl, values);
}

float single(const Json& number) { return number.get<float>(); }

// Each line the JSON results stand for, as the screens print it.
std::vector<std::string> expected_lines(const Json& results)
{
    std::vector<std::string> lines;
    const int n = results["inputs"]["sections"].get<int>();
    for (const Json& row : results["couplings"]["rows"]) {
        const auto j = static_cast<std::int16_t>(row["j"].get<int>());
        std::string line = formatted(index_column, {j}) + formatted(g_column, {single(row["g"])});
        if (row.contains("value")) {
            bool end = j == 0 || j == n;
            line += formatted(end ? end_value_column : coupling_column, {single(row["value"])});
            line += formatted(band_edge_columns,
                              {single(row["kbw_f1_mhz"]), single(row["kbw_f2_mhz"])});
        }
        lines.push_back(line);
    }
    const Json& layout = results["layout"];
    for (const Json& warning : layout["warnings"]) {
        if (warning["condition"] == "t_over_b") {
            lines.push_back(std::string(thickness_warning) +
                            free_format(single(warning["t_over_b"])) + " )");
        } else {
            const auto j = static_cast<std::int16_t>(warning["pair"][0].get<int>());
            lines.push_back(std::string(pair_warning) + free_format(j) +
                            free_format(static_cast<std::int16_t>(j + 1)) + ") are not meet");
        }
    }
    for (const Json& pair : layout["pairs"]) {
        const auto j = static_cast<float>(pair["pair"][0].get<int>());
        lines.push_back(
            formatted(pair_first_column, {j}) + "," + formatted(pair_second_column, {j + 1}) +
            formatted(spacing_columns, {single(pair["kbw"]), single(pair["centre_spacing_in"]),
                                        single(pair["edge_spacing_in"])}));
    }
    lines.push_back(std::string(tapping_text) + free_format(static_cast<std::int16_t>(n)) + " is " +
                    free_format(single(layout["tap_fraction"])) + " * length");
    return lines;
}

TEST(CommandLineAgreement, JsonNumbersGiveTheDigitsOfTheDialogue)
{
    std::mt19937 random(20261224);
    int compared = 0;
    for (int design = 0; design < 300; ++design) {
        const Answers a = generated_design(random);
        SCOPED_TRACE("-r " + a.ripple + " -n " + a.sections + " -l " + a.lower + " -u " + a.upper +
                     " -g " + a.ground + " -d " + a.diameter);
        ProcessRun json = zobran({"-r", a.ripple, "-n", a.sections, "-l", a.lower, "-u", a.upper,
                                  "-g", a.ground, "-d", a.diameter, "-f", "json"},
                                 "");
        ProcessRun dialogue = zobran({}, script_of(a));
        // A fault ends both, with its message on the screen and in the error line.
        if (json.status != 0) {
            EXPECT_EQ(json.status, 1);
            std::string message = json.errors.substr(8, json.errors.find(" in ") - 8);
            EXPECT_NE(dialogue.output.find("\r\n" + message + " in module"), std::string::npos);
            continue;
        }
        ASSERT_EQ(dialogue.status, 0) << dialogue.output;
        for (const std::string& line : expected_lines(Json::parse(json.output)))
            EXPECT_NE(dialogue.output.find("\r\n" + line + "\r\n"), std::string::npos) << line;
        ++compared;
    }
    // The generated designs are meant to be mostly complete ones.
    EXPECT_GT(compared, 250);
}

} // namespace
