// Whole runs on generated input streams: designs of every size with odd
// number spellings, text answers with quotes and commas, re-entries,
// faults, streams cut at any byte, and random bytes. Every run must end on
// its own, with status 0 or 1, on one of the defined endings.
//
// Each run's stream comes from its own seed, printed when the run fails;
// ZOBRAN_RANDOM_SEED=n ZOBRAN_RANDOM_RUNS=1 repeats that one run.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/process_run.h"

namespace {

using Random = std::mt19937_64;

// Both ends are included, so index draws run up to size - 1. low must not exceed high, so a caller
// whose string or list may be empty has to rule that out first.
int pick(Random& r, int low, int high) { return std::uniform_int_distribution<int>(low, high)(r); }

double uniform(Random& r, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(r);
}

// The draw is 1 to 100, so 0 percent never passes and 100 always does.
bool chance(Random& r, int percent) { return pick(r, 1, 100) <= percent; }

// Returns a reference into the list, which is a temporary at the calls here, so the chosen item
// must be used or copied within the same expression. The list must not be empty.
template <typename T> const T& one_of(Random& r, const std::vector<T>& choices)
{
    return choices[static_cast<std::size_t>(pick(r, 0, static_cast<int>(choices.size()) - 1))];
}

// The line feed stands in the list twice and so gets half of the draws.
std::string line_end(Random& r) { return one_of<std::string>(r, {"\n", "\n", "\r", "\r\n"}); }

// A decimal the way a user may write it: blanks around and inside, an
// exponent in E or D, a sign, a type mark.
std::string spelled(Random& r, double value)
{
    char text[64];
    // Draws 4 and 5 both reach the default, which gives %g a third of the spellings.
    switch (pick(r, 0, 5)) {
    case 0: std::snprintf(text, sizeof text, "%.6g", value); break;
    case 1: std::snprintf(text, sizeof text, "%.4E", value); break;
    case 2: std::snprintf(text, sizeof text, "%.9f", value); break;
    case 3: std::snprintf(text, sizeof text, "%.3e", value); break;
    default: std::snprintf(text, sizeof text, "%g", value); break;
    }
    std::string s = text;
    // Only a spelling that has an exponent changes: 140 written as 1.4000E+02 becomes 1.4000D+02,
    // or the same with a small d.
    if (chance(r, 20)) {
        std::size_t e = s.find_first_of("eE");
        if (e != std::string::npos) s[e] = chance(r, 50) ? 'D' : 'd';
    }
    if (chance(r, 15) && s.size() > 1) {
        // From 1 to size - 1, so the blank falls between two characters: "12.5" split at 2 becomes
        // "12 .5".
        auto at = static_cast<std::size_t>(pick(r, 1, int(s.size()) - 1));
        s = s.substr(0, at) + " " + s.substr(at);
    }
    // Done before the leading blanks are added, so the sign stands directly at the number and not
    // in front of the blanks.
    if (chance(r, 10) && s[0] != '-') s = "+" + s;
    if (chance(r, 15)) s = one_of<std::string>(r, {" ", "\t", "  "}) + s;
    if (chance(r, 10)) s += one_of<std::string>(r, {"!", "#", " !", "  "});
    return s;
}

// A whole number, also in the prefixed forms.
std::string spelled_count(Random& r, int n)
{
    char text[32];
    // For 29 the special forms are &H1D, &O35, 29%, 29.4 and 29 between blanks. Draws 5 to 9 take
    // the default, so half of the counts are plain.
    switch (pick(r, 0, 9)) {
    case 0: std::snprintf(text, sizeof text, "&H%X", n); break;
    case 1: std::snprintf(text, sizeof text, "&O%o", n); break;
    case 2: std::snprintf(text, sizeof text, "%d%%", n); break;
    case 3: std::snprintf(text, sizeof text, "%d.4", n); break;
    case 4: std::snprintf(text, sizeof text, " %d ", n); break;
    default: std::snprintf(text, sizeof text, "%d", n); break;
    }
    return text;
}

std::string text_answer(Random& r)
{
    return one_of<std::string>(r, {"", "ok", " n ", "N", "n\t", "\"a, b\"", "a,b", "\"unclosed, t",
                                   "\"x\" y", "\"N\"", "no", "y", "T", " t"});
}

struct Script {
    std::string text;
    // Each answer draws its own line end, so one stream can mix all three kinds.
    void line(Random& r, const std::string& answer) { text += answer + line_end(r); }
};

// One design as its answers, mostly valid, now and then with a refused
// answer first, a re-entry of the dimensions, or a fault.
void add_design(Random& r, Script& s, bool faulting)
{
    if (chance(r, 10)) s.line(r, one_of<std::string>(r, {"abc", "-1", "1,2", "1E39", "&H"}));
    // Zero is drawn separately, in three designs of ten, because the range beside it starts at
    // 0.01.
    double ripple = chance(r, 30) ? 0 : uniform(r, 0.01, 3);
    s.line(r, ripple == 0 && chance(r, 50) ? "0" : spelled(r, ripple));
    if (chance(r, 10)) s.line(r, one_of<std::string>(r, {"30", "40000", "-1", "29.5", "x"}));
    int sections = pick(r, 0, 29);
    s.line(r, spelled_count(r, sections));
    double lower = uniform(r, 1, 3000);
    // The factor keeps the upper edge above the lower one: 1000 gets an upper edge between 1001
    // and 1500.
    double upper = lower * uniform(r, 1.001, 1.5);
    if (faulting && chance(r, 40)) lower = upper = 0;
    s.line(r, spelled(r, lower));
    s.line(r, spelled(r, upper));
    s.line(r, text_answer(r));
    // One design in five gives its dimensions twice. The T between the two passes asks for the
    // re-entry, so the last pass has none.
    for (int pass = 0, passes = chance(r, 20) ? 2 : 1; pass < passes; ++pass) {
        double ground = uniform(r, 0.3, 3);
        // At most 0.4 of the ground spacing, so the rod is always thinner than the space it stands
        // in.
        double rod = ground * uniform(r, 0.02, 0.4);
        if (faulting && chance(r, 40)) rod = 0;
        // Zeroed only after the rod was derived from it; earlier, the rod would become 0 too and
        // the two faults could not occur apart.
        if (faulting && chance(r, 20)) ground = 0;
        s.line(r, spelled(r, ground));
        s.line(r, spelled(r, rod));
        // The accuracy prompt comes only when a condition fails; a script
        // cannot know, so its answer may land at the closing prompt.
        if (pass + 1 < passes) s.line(r, chance(r, 50) ? "T" : "t");
    }
}

std::string valid_designs(Random& r, bool faulting)
{
    Script s;
    // What the introduction's pause takes: a line end, or a single key without one.
    s.text = one_of<std::string>(r, {"\n", "\r\n", "x", " ", "\x1b"});
    for (int d = 0, count = pick(r, 1, 4); d < count; ++d) {
        add_design(r, s, faulting);
        if (chance(r, 25)) s.line(r, "");
        // Another design follows each answer but the last, which is the y that closes the run.
        s.line(r, d + 1 < count ? one_of<std::string>(r, {"N", "n", " n ", "N  "}) : "y");
    }
    return s.text;
}

std::string random_bytes(Random& r)
{
    // The length may be 0, which gives the empty input that ending_fault treats as a case of its
    // own.
    std::string s(static_cast<std::size_t>(pick(r, 0, 3000)), '\0');
    const std::string likely = "0123456789.-+E&H \t\r\n,\"NnTt";
    for (char& c : s)
        c = chance(r, 60) ? likely[static_cast<std::size_t>(pick(r, 0, int(likely.size()) - 1))]
                          : static_cast<char>(pick(r, 0, 255));
    return s;
}

// A valid stream with bytes changed, put in or taken out.
std::string mutated(Random& r, std::string s)
{
    // Erasing can use the string up. The loop then stops, since there is no position left to draw.
    for (int i = 0, n = pick(r, 1, 8); i < n && !s.empty(); ++i) {
        auto at = static_cast<std::size_t>(pick(r, 0, int(s.size()) - 1));
        switch (pick(r, 0, 2)) {
        case 0: s[at] = static_cast<char>(pick(r, 0, 255)); break;
        // Inserts in front of an existing byte, so the stream's last byte stays last.
        case 1: s.insert(at, 1, static_cast<char>(pick(r, 0, 255))); break;
        default: s.erase(at, 1); break;
        }
    }
    return s;
}

enum class Kind { designs, faults, cut, mutated, random_bytes };

std::string generate(Kind kind, Random& r)
{
    switch (kind) {
    case Kind::designs: return valid_designs(r, false);
    case Kind::faults: return valid_designs(r, true);
    case Kind::cut: {
        std::string s = valid_designs(r, chance(r, 30));
        // The length runs from 0 to the full size, so both an empty stream and an uncut one can
        // come out.
        return s.substr(0, static_cast<std::size_t>(pick(r, 0, int(s.size()))));
    }
    case Kind::mutated: return mutated(r, valid_designs(r, chance(r, 30)));
    case Kind::random_bytes: return random_bytes(r);
    }
    return {};
}

// The sizes are compared first, because the unsigned subtraction would wrap round for a text
// shorter than the ending.
bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last row of the output, without its line break.
std::string last_row(const std::string& output)
{
    if (!ends_with(output, "\r\n")) return {};
    // The search starts before the final line break, so it finds the one that ends the row above.
    // In "a\r\nbc\r\n", 7 bytes long, it starts at 4 and finds 1; the row is the 2 bytes from 3,
    // "bc".
    std::size_t before = output.rfind("\r\n", output.size() - 3);
    std::size_t start = before == std::string::npos ? 0 : before + 2;
    return output.substr(start, output.size() - 2 - start);
}

// Four digits, a colon and four digits, hexadecimal with capitals only, as in 01AF:02B0.
bool is_location(const std::string& text)
{
    if (text.size() != 9 || text[4] != ':') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && !((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F')))
            return false;
    return true;
}

bool is_fault_row(const std::string& row)
{
    const std::string module = " in module ZOBRAN   at address ";
    const std::string messages[] = {"Division by zero", "Overflow", "Illegal function call",
                                    "Input past end of file"};
    return std::ranges::any_of(messages, [&](const std::string& message) {
        std::string start = message + module;
        // The comparison must come first: it proves that the row is at least as long as its start,
        // without which substr could throw. The whole rest is checked, so nothing may follow the
        // address.
        return row.compare(0, start.size(), start) == 0 && is_location(row.substr(start.size()));
    });
}

const std::string introduction_end = " Press < Enter > to continue\r\n";

// The endings a run may have, and the status each one gives.
std::string ending_fault(const ProcessRun& run, const std::string& input)
{
    // An empty result means a permitted ending. The checks go from the most basic failure to the
    // finest, so a run that hung or was killed is reported as such and not by its last row.
    if (run.timed_out) return "did not end within two seconds";
    // The status holds 128 + n here, so 139 is reported as signal 11.
    if (run.signalled) return "ended by signal " + std::to_string(run.status - 128);
    if (!run.errors.empty()) return "wrote to the standard error: " + run.errors;
    std::string row = last_row(run.output);
    if (run.status == 0)
        return row.compare(0, closing_prompt.size(), closing_prompt) == 0
                   ? ""
                   : "status 0 without the closing answer";
    if (run.status != 1) return "status " + std::to_string(run.status);
    if (is_fault_row(row)) return "";
    // Stopping at the introduction is allowed only when there was no input at all.
    if (input.empty() && ends_with(run.output, introduction_end)) return "";
    return "status 1 without a defined ending";
}

std::string shown(const std::string& bytes)
{
    std::string s;
    // Taken as unsigned, or a byte such as 0xFF would be widened with its sign and print as more
    // than two digits. The backslash is escaped as well, so a \x in the result always stands for
    // one byte.
    for (unsigned char c : bytes.substr(0, 600)) {
        char hex[8];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return bytes.size() > 600 ? s + "..." : s;
}

struct Category {
    const char* name;
    Kind kind;
    // The starting seeds lie 1000 apart and a category makes 200 runs by default, so no two
    // categories share a seed.
    std::uint64_t first_seed;
};

void PrintTo(const Category& c, std::ostream* os) { *os << c.name; }

class RandomRun : public ::testing::TestWithParam<Category> {};

TEST_P(RandomRun, EveryStreamEndsOnItsOwnOnADefinedEnding)
{
    std::uint64_t first = GetParam().first_seed;
    int runs = 200;
    // Replaces the starting seed of every category. The same seed gives another stream in another
    // category, so a repeat has to select the failing category too.
    if (const char* seed = std::getenv("ZOBRAN_RANDOM_SEED"))
        first = std::strtoull(seed, nullptr, 10);
    if (const char* count = std::getenv("ZOBRAN_RANDOM_RUNS")) runs = std::atoi(count);
    for (int i = 0; i < runs; ++i) {
        std::uint64_t seed = first + static_cast<std::uint64_t>(i);
        // A new generator for each run makes its stream depend on the seed and the kind alone, not
        // on the runs before it.
        Random r(seed);
        ProcessSetup setup;
        setup.input = generate(GetParam().kind, r);
        // The message for a timeout in ending_fault names this same limit in words.
        setup.patience = std::chrono::milliseconds(2000);
        ProcessRun run = run_process(ZOBRAN_PROGRAM, setup);
        std::string fault = ending_fault(run, setup.input);
        // EXPECT and not ASSERT, so the loop goes on and reports each failing seed.
        EXPECT_EQ(fault, "") << "seed " << seed << " (ZOBRAN_RANDOM_SEED=" << seed
                             << " ZOBRAN_RANDOM_RUNS=1 repeats it)\ninput: " << shown(setup.input)
                             << "\nlast row: " << shown(last_row(run.output));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RandomRun,
                         ::testing::Values(Category{"ValidDesigns", Kind::designs, 1000},
                                           Category{"Faults", Kind::faults, 2000},
                                           Category{"CutAtAnyByte", Kind::cut, 3000},
                                           Category{"Mutated", Kind::mutated, 4000},
                                           Category{"RandomBytes", Kind::random_bytes, 5000}),
                         [](const ::testing::TestParamInfo<Category>& info) {
                             return info.param.name;
                         });

} // namespace
