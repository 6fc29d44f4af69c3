/*
 * Feeds small Touchstone two-port texts to the reader and checks either the points it returns, at
 * 50 ohms and in MHz, or the refusal it gives. Two tables carry most of the work: one pairs a text
 * with its expected points, the other pairs a text with the line and words of its refusal, and a
 * test loops over each. Two further tests pin whole refusal messages, one quoting a damaged word
 * and one for a file that does not open. A new behaviour of the reader is usually covered by
 * adding a row to a table.
 */
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/touchstone_read.h"

namespace {

using Complex = std::complex<double>;

// A file the reader must read, and the points it holds, referred to 50 ohms.
struct ReadCase {
    const char* what;
    const char* text;
    std::vector<MeasuredPoint> points;
    // Last and defaulted, so that a row leaves it out unless S12 and S22 are zero throughout a
    // one-path file.
    bool s11_s21_only = false;
};

// Takes the parameters in the order S11, S21, S12, S22. A plain number converts to a Complex with
// no imaginary part, so pt(200, 0, 0, 0, 0) is a valid point.
MeasuredPoint pt(double f, Complex s11, Complex s21, Complex s12, Complex s22)
{
    return {f, s11, s21, s12, s22};
}

const Complex j(0, 1);

std::vector<ReadCase> read_cases()
{
    // The eight parts differ from one another, so a swap of S21 with S12, or of a real with an
    // imaginary part, cannot pass unseen.
    const MeasuredPoint p = pt(100, {0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8});
    // Decibels turn into a magnitude by 10^(dB/20): -20 at 90 degrees is 0.1j, and -40 at -90
    // degrees is -0.01j. With a bare "#" the frequency is in GHz, so 0.1 becomes 100 MHz, and "2
    // 180" in second place is an S21 of -2. The noise rows hold five numbers and start again at
    // 100, which does not rise above the last point; they must add no points.
    return {
        {"hertz, real and imaginary",
         "# Hz S RI R 50\n100e6 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n",
         {p}},
        {"kilohertz, lower case, tabs and CR LF",
         "#\tkhz s ri r 50\r\n100000\t0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\r\n",
         {p}},
        {"megahertz, the options in another order",
         "# RI R 50 S MHz\n100 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n",
         {p}},
        {"gigahertz, the option line's defaults: magnitude and angle",
         "#\n0.1 0.5 90 2 180 0.25 -90 1 0\n",
         {pt(100, 0.5 * j, -2.0, -0.25 * j, 1.0)}},
        {"decibels and degrees",
         "# MHz S DB R 50\n100 0 180 -20 90 20 0 -40 -90\n",
         {pt(100, -1.0, 0.1 * j, 10.0, -0.01 * j)}},
        {"comments, blank lines and a point over several lines",
         "! a file from an analyser\n\n   ! indented comment\n# MHz S RI R 50 ! options\n"
         "100 0.1 0.2 ! S11\n  0.3 0.4\n\n! between\n0.5 0.6 0.7\n0.8\n"
         "200 0 0 0 0 0 0 0 0\n",
         {p, pt(200, 0, 0, 0, 0)}},
        {"a second option line left alone",
         "# MHz S RI R 50\n# GHz S MA R 75\n100 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n",
         {p}},
        // A 50 ohm load on each port, seen from 75 ohms, reflects
        // (50 - 75) / (50 + 75); from 50 ohms, nothing. A thru is a thru
        // in any reference, and an open an open.
        {"loads of 50 ohms referred to 75",
         "# MHz S RI R 75\n100 -0.2 0 0 0 0 0 -0.2 0\n200 0 0 1 0 1 0 0 0\n"
         "300 1 0 0 0 0 0 1 0\n",
         {pt(100, 0, 0, 0, 0), pt(200, 0, 1, 1, 0), pt(300, 1, 0, 0, 1)}},
        {"S12 and S22 zero, as a one-path analyser writes them",
         "# MHz S RI R 50\n100 0.1 0.2 0.3 0.4 0 0 0 0\n101 0.1 0.2 0.3 0.4 0 0 0 0\n",
         {pt(100, {0.1, 0.2}, {0.3, 0.4}, 0, 0), pt(101, {0.1, 0.2}, {0.3, 0.4}, 0, 0)},
         true},
        {"noise parameters after the points",
         "# MHz S RI R 50\n100 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\n"
         "100 1.5 0.3 45 0.2\n200 1.6 0.3 40 0.2\n",
         {p}},
        {"version 2.0, S12 before S21",
         "! header\n[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n"
         "[Two-Port Data Order] 12_21\n[Number of Frequencies] 1\n[Network Data]\n"
         "100 0.1 0.2 0.5 0.6 0.3 0.4 0.7 0.8\n[End]\n",
         {p}},
        {"version 2.0, S21 before S12, a point over lines, keywords in any case",
         "[version] 2.0\n# MHz S RI R 50\n[NUMBER OF PORTS] 2\n[Two-Port Data Order] 21_12\n"
         "[Number of Frequencies] 2\n[Matrix Format] Full\n[Network Data]\n"
         "100 0.1 0.2 0.3 0.4\n0.5 0.6 0.7 0.8\n200\n0 0 0 0 0 0 0 0\n[End]\n"
         "anything after the end\n",
         {p, pt(200, 0, 0, 0, 0)}},
        // The loads and the open seen from 75 ohms again, the option
        // line's R replaced by [Reference], its values over two lines.
        {"version 2.0 with its references",
         "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Reference] 75\n75\n"
         "[Two-Port Data Order] 12_21\n[Number of Frequencies] 2\n[Network Data]\n"
         "100 -0.2 0 0 0 0 0 -0.2 0\n300 1 0 0 0 0 0 1 0\n[End]\n",
         {pt(100, 0, 0, 0, 0), pt(300, 1, 0, 0, 1)}},
    };
}

void expect_same(const MeasuredPoint& got, const MeasuredPoint& want)
{
    // The tolerance is relative, 1e-7 MHz at 100 MHz. An expected frequency of 0 would demand an
    // exact match.
    EXPECT_NEAR(got.f_mhz, want.f_mhz, 1e-9 * want.f_mhz);
    // Both arrays must keep the same order, because the index in a failure message is the only
    // name the parameter gets: 1 is S21, 2 is S12.
    const Complex g[] = {got.s11, got.s21, got.s12, got.s22};
    const Complex w[] = {want.s11, want.s21, want.s12, want.s22};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(std::abs(g[i] - w[i]), 1e-12) << "parameter " << i << ": " << g[i];
}

TEST(TouchstoneReader, ReadsEveryKindOfTwoPortFile)
{
    // The loop keeps the returned vector alive until it ends, so the references to its rows stay
    // valid.
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.what);
        // The name matters as well as the text: the refusal table shows that an ending such as
        // .S3P or .s1p is itself a ground for refusal.
        const TouchstoneReading r = parse_touchstone(c.text, "filter.s2p");
        ASSERT_TRUE(r.read) << r.refusal;
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the
        // expected size.
        ASSERT_EQ(r.response.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i)
            expect_same(r.response.points[i], c.points[i]);
        EXPECT_EQ(r.response.s11_s21_only, c.s11_s21_only);
    }
}

// A file the reader must refuse: the line it names and a word of why.
struct RefusalCase {
    const char* text;
    // Counted from 1, also for an empty text. Where a point or a [Reference] spans lines, the rows
    // fix which line is named: a point cut short names the last line read, a bad [Reference] the
    // line of its keyword.
    int line;
    // Sought anywhere in the message, so the wording around it may change without breaking the
    // row.
    const char* why;
    const char* name = "filter.s2p";
};

const std::vector<RefusalCase> refusal_cases = {
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n\n99 0 0 0 0 0 0 0 0\n", 4, "does not rise"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n100 0 0 0 0 0 0 0 0\n", 3, "does not rise"},
    {"# MHz S RI R 50\n100 0 0\n0 0 0 0 0 0\n200 0 0 0 0 0 nan 0 0\n", 4, "not finite"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 inf\n", 2, "not finite"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 1e999\n", 2, "not finite"},
    {"# MHz S DB R 50\n100 1e300 0 0 0 0 0 0 0\n", 2, "beyond the range"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n200 0 0 0 0\n! end\n0 0 0\n", 5, "missing value"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n200 0 0 0 0 0 0 0 x\n", 3, "'x' is not a number"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n-200 0 0 0 0 0 0 0 0\n", 3, "below 0"},
    {"# MHz S RI R 50\n100 0.1 0\n200 0.1 0\n300 0.1 0\n", 2, "one-port"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
     "0 0 0 0 0 0 0 0\n",
     3, "8 values where a point starts"},
    {"# MHz S RI R 50\n100 0 0 0 0 0 0\n0 0 0 0 0 0\n", 3, "more ports"},
    {"# MHz S RI R 50\n100 0 0\n", 1, "3 ports by its name", "filter.S3P"},
    {"# MHz S RI R 50\n100 0 0\n", 1, "1 ports by its name", "filter.s1p"},
    {"100 0 0 0 0 0 0 0 0\n", 1, "before the option line"},
    {"! c\n# MHz S RI R 50 XY\n", 2, "'XY' is not an option"},
    {"# MHz Y RI R 50\n", 1, "only S parameters"},
    {"\n# MHz S RI R\n", 2, "R needs a resistance"},
    {"# MHz S RI R -5\n", 1, "R needs a resistance"},
    {"# MHz S RI R nan\n", 1, "R needs a resistance"},
    {"# MHz GHz S RI\n", 1, "a second frequency unit"},
    {"# MHz S RI DB\n", 1, "a second format"},
    {"# MHz S RI R 75\n100 0.1 0 0.5 0 0 0 0 0\n", 2, "cannot be carried to 50 ohms"},
    {"! nothing\n\n", 2, "no points"},
    {"", 1, "no points"},
    {"# MHz S RI R 50\n[Number of Ports] 2\n", 2, "without [Version] first"},
    {"# MHz S RI R 50\n[Version] 2.0\n", 2, "[Version] must be the first line"},
    {"[Version] 3.0\n", 1, "[Version] needs 2.0"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 4\n", 3, "a file of 4 ports"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Reference] 50 75\n", 4,
     "ports of different references"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Reference] 50\n[Network Data]\n", 3,
     "a resistance for each port"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Reference] 50 50 50\n", 3, "a resistance for each port"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Reference]\n! c\n0\n", 3, "resistances above 0"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Noise Data]\n", 3, "[Noise Data] is not read"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Matrix Format] Lower\n", 3, "only full matrices"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Two-Port Data Order] 12-21\n", 3, "12_21 or 21_12"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Network Data]\n", 4,
     "before [Two-Port Data Order]"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Two-Port Data Order] 12_21\n"
     "[Number of Frequencies] 2\n[Network Data]\n100 0 0 0 0 0 0 0 0\n[End]\n",
     7, "[Number of Frequencies] is 2 and the file has 1"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Two-Port Data Order] 12_21\n"
     "[Number of Frequencies] 1\n100 0 0 0 0 0 0 0 0\n",
     5, "before [Network Data]"},
    {"[Version] 2.0\n# MHz S RI R 50\n[Two-Port Data Order] 12_21\n"
     "[Number of Frequencies] 1\n[Network Data]\n100 0 0 0 0 0 0 0 0\n[Frobnicate]\n",
     7, "[Frobnicate] in the network data"},
    {"[Version] 2.0\n[Frobnicate] 1\n", 2, "[Frobnicate] is not read"},
};

TEST(TouchstoneReader, RefusesAFileWithItsNameAndLine)
{
    for (const RefusalCase& c : refusal_cases) {
        SCOPED_TRACE(c.text);
        const TouchstoneReading r = parse_touchstone(c.text, c.name);
        ASSERT_FALSE(r.read);
        EXPECT_EQ(r.line, c.line) << r.refusal;
        const std::string head = std::string(c.name) + ":" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix such as "filter.s2p:4: ".
        EXPECT_EQ(r.refusal.rfind(head, 0), 0u) << r.refusal;
        EXPECT_NE(r.refusal.find(c.why), std::string::npos) << r.refusal;
        // Holds even when good points came first, as in the first row, where 100 MHz is complete
        // before 99 is refused. A caller never gets part of a file.
        EXPECT_TRUE(r.response.points.empty());
    }
}

TEST(TouchstoneReader, QuotesAWordOfTheFileCutAndPrintable)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and "abcdef" would become part of it.
    const TouchstoneReading r = parse_touchstone("# MHz S RI\n100 0 0 0 0 0 0 0 \x01"
                                                 "abcdefghijklmnopqrstuvwxyz\n",
                                                 "f.s2p");
    ASSERT_FALSE(r.read);
    // The word has 27 characters. The message keeps 16, the control character as "?" and then a to
    // o, and marks the cut with three dots.
    EXPECT_EQ(r.refusal, "f.s2p:2: '?abcdefghijklmno...' is not a number");
}

TEST(TouchstoneReader, SaysWhyAFileCannotBeOpened)
{
    const TouchstoneReading r = read_touchstone_file("/nonexistent/filter.s2p");
    ASSERT_FALSE(r.read);
    // No line number here, as no line was reached. The reason is the system's own text for a
    // missing file, so the exact match depends on the platform's wording.
    EXPECT_EQ(r.refusal, "/nonexistent/filter.s2p: No such file or directory");
}

} // namespace
