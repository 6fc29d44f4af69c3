// The plot of any sweep, section count and Qu, read back as a file: it
// parses, holds no NaN or infinity, names every trace in a legend that
// covers none of them, and its passband panel never shows a gain.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool holds(double px, double py) const
    {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

// An attribute's text, empty where the element has none.
std::string attribute_text(const std::string& element, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    return element.substr(start, element.find('"', start) - start);
}

double attribute(const std::string& element, const std::string& name)
{
    const std::string text = attribute_text(element, name);
    return text.empty() ? 0 : std::stod(text);
}

Box box_of(const std::string& element)
{
    return {attribute(element, "x"), attribute(element, "y"), attribute(element, "width"),
            attribute(element, "height")};
}

// Every element that starts with the opening and holds the text, up to
// its end.
std::vector<std::string> elements(const std::string& svg, const std::string& opening,
                                  const std::string& holding = "", const std::string& end = "/>")
{
    std::vector<std::string> found;
    for (std::size_t at = svg.find(opening); at != std::string::npos;
         at = svg.find(opening, at + 1)) {
        const std::size_t close = svg.find(end, at);
        const std::string element = svg.substr(at, close + end.size() - at);
        if (element.find(holding) != std::string::npos) found.push_back(element);
    }
    return found;
}

std::string kind_of(const std::string& element)
{
    return attribute_text(element, "stroke") +
           (element.find("dasharray") != std::string::npos ? " dashed" : "");
}

struct PlotCase {
    const char* name;
    std::vector<std::string> arguments;
    bool reaches_band = true; // some point of the sweep lies in the passband
};

void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

class Plots : public ::testing::TestWithParam<PlotCase> {};

TEST_P(Plots, AreHonestAtAnySweep)
{
    const fs::path file = fs::temp_directory_path() /
                          ("zobran_plot_" + std::to_string(getpid()) + GetParam().name + ".svg");
    ProcessRun run = zobran(with(GetParam().arguments, {"--plot=" + file.string()}));
    ASSERT_EQ(run.status, 0) << run.errors;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    fs::remove(file);
    for (const char* word : {"nan", "inf", "NaN", "Inf"})
        EXPECT_EQ(svg.find(word), std::string::npos) << word;

    // The legend: one box, a line and a label for each kind of trace.
    const std::vector<std::string> legend = elements(svg, "<rect ", "stroke=\"#a0a0a0\"");
    ASSERT_EQ(legend.size(), 1u);
    const Box legend_box = box_of(legend[0]);
    std::map<std::string, Box> clips;
    for (const std::string& clip : elements(svg, "<clipPath id=\"")) {
        const std::string id = clip.substr(clip.find('"') + 1);
        clips[id.substr(0, id.find('"'))] = box_of(clip.substr(clip.find("<rect")));
    }
    EXPECT_EQ(svg.find("the sweep does not reach the passband") == std::string::npos,
              GetParam().reaches_band);
    std::set<std::string> traced;
    int transmission_shown = 0; // points of the solid |S21| in the sweep's panel
    for (const std::string& polyline : elements(svg, "<polyline ")) {
        const std::string id = polyline.substr(polyline.find("url(#") + 5);
        const Box clip = clips.at(id.substr(0, id.find(')')));
        traced.insert(kind_of(polyline));
        std::istringstream points(polyline.substr(polyline.find("points=\"") + 8));
        double x = 0;
        double y = 0;
        char comma = 0;
        while (points >> x >> comma >> y) {
            if (!clip.holds(x, y)) continue; // clipped away, not drawn
            EXPECT_FALSE(legend_box.holds(x, y)) << x << "," << y;
            if (id.rfind("wide", 0) == 0 && kind_of(polyline) == "#1f5fbf") ++transmission_shown;
        }
    }
    // Every kind of trace drawn has its line in the legend.
    std::set<std::string> named;
    const std::string after_legend = svg.substr(svg.find(legend[0]));
    for (const std::string& line : elements(after_legend.substr(0, 4000), "<line ")) {
        if (attribute(line, "x1") < legend_box.x ||
            attribute(line, "y1") > legend_box.y + legend_box.height)
            continue;
        named.insert(kind_of(line));
    }
    for (const std::string& kind : traced)
        EXPECT_TRUE(named.count(kind) == 1) << kind;
    // The axis follows the data down: |S21| is seen, however deep it lies.
    EXPECT_GT(transmission_shown, 0);
    EXPECT_NE(svg.find("group delay, "), std::string::npos);
}

const std::vector<std::string> five = {"-r",  ".1", "-n", "5",  "-l",  "140",       "-u",
                                       "150", "-g", "1",  "-d", ".25", "--as-built"};

const std::vector<std::string> tolerances = {"--tolerance=spacing=0.002",
                                             "--tolerance=length=0.005", "--trials=40"};

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Plots,
    ::testing::Values(PlotCase{"Default", five},
                      PlotCase{"FarBelowTheBand", with(five, {"--sweep=10:20"}), false},
                      PlotCase{"FarAboveTheBand", with(five, {"--sweep=1000:2000"}), false},
                      PlotCase{"StopbandOnly", with(five, {"--sweep=100:139"}), false},
                      PlotCase{"PassbandOnly", with(five, {"--sweep=141:149"})},
                      PlotCase{"TwoPoints", with(five, {"--sweep=141:149:2"})},
                      PlotCase{"StartingInsideTheBand", with(five, {"--sweep=145:200"})},
                      PlotCase{"OneSection",
                               {"-r", ".1", "-n", "1", "-l", "140", "-u", "150", "-g", "1", "-d",
                                ".25", "--as-built"}},
                      PlotCase{"TwentyNineSections",
                               {"-r", ".1", "-n", "29", "-l", "140", "-u", "150", "-g", "1", "-d",
                                ".25", "--as-built"}},
                      PlotCase{"QuOf50", with(five, {"--qu=50"})},
                      PlotCase{"QuOf10", with(five, {"--qu=10"})},
                      PlotCase{"ButterworthLossless",
                               {"-n", "3", "-l", "140", "-u", "150", "--qu=0"}},
                      PlotCase{"WithTolerances", with(five, tolerances)},
                      PlotCase{"WithTolerancesBelowTheBand",
                               with(with(five, tolerances), {"--sweep=100:139"}), false}),
    [](const ::testing::TestParamInfo<PlotCase>& info) { return info.param.name; });

// The plot the arguments draw, read back from its file.
std::string plot_of(const std::vector<std::string>& arguments)
{
    const fs::path file =
        fs::temp_directory_path() / ("zobran_plot_of_" + std::to_string(getpid()) + ".svg");
    EXPECT_EQ(zobran(with(arguments, {"--plot=" + file.string()})).status, 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(file);
    return text.str();
}

// The built filters' spread: a shaded polygon of |S21| and of |S11| in the
// sweep's panel and of |S21| in the passband's, each clipped to its panel,
// outside the legend, which shows a shaded swatch of each colour.
TEST(Plots, ShadeTheBuiltFiltersSpreadBeneathTheTraces)
{
    const std::string svg = plot_of(with(five, tolerances));
    const std::vector<std::string> polygons = elements(svg, "<polygon ");
    ASSERT_EQ(polygons.size(), 3u);
    std::multiset<std::string> drawn;
    const Box legend_box = box_of(elements(svg, "<rect ", "stroke=\"#a0a0a0\"").at(0));
    for (const std::string& polygon : polygons) {
        const std::string id = polygon.substr(polygon.find("url(#") + 5);
        drawn.insert(id.substr(0, id.find(')')) + " " + attribute_text(polygon, "fill"));
        EXPECT_NE(attribute_text(polygon, "fill-opacity"), "");
        std::istringstream points(attribute_text(polygon, "points"));
        double x = 0;
        double y = 0;
        char comma = 0;
        int count = 0;
        while (points >> x >> comma >> y) {
            EXPECT_FALSE(legend_box.holds(x, y)) << x << "," << y;
            ++count;
        }
        EXPECT_GT(count, 40);
    }
    EXPECT_EQ(drawn, (std::multiset<std::string>{"wide #1f5fbf", "wide #c0392b", "band #1f5fbf"}));
    // Beneath the traces: the sweep panel draws its bands before them.
    EXPECT_LT(svg.find("<polygon "), svg.find("<polyline "));
    for (const char* colour : {"#1f5fbf", "#c0392b"})
        EXPECT_EQ(
            elements(svg, "<rect ", std::string("fill=\"") + colour + "\" fill-opacity").size(), 1u)
            << colour;
    EXPECT_NE(svg.find("|S21|, 5 to 95 % of 40 built"), std::string::npos);
    // Without tolerances, no band.
    EXPECT_EQ(plot_of(five).find("<polygon "), std::string::npos);
}

// With a low Qu the passband panel's levels stay at and below the
// highest level shown, never a gain.
TEST(Plots, PassbandPanelShowsNoGain)
{
    const std::string svg = plot_of(with(five, {"--qu=10"}));
    int labels = 0;
    // The passband panel's tick labels: right-aligned texts left of x = 90
    // between its top (500) and bottom (720).
    for (const std::string& label :
         elements(svg, "<text x=\"84.0\" ", "text-anchor=\"end\"", "</text>")) {
        const double y = attribute(label, "y");
        if (y < 500 || y > 725) continue;
        const std::string value = label.substr(label.find('>') + 1);
        EXPECT_LE(std::stod(value), 0.0) << label;
        ++labels;
    }
    EXPECT_GE(labels, 3);
}

} // namespace
