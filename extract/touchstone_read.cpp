/*
 * Turns the text of a two-port Touchstone file, version 1.1, 2.0 or 2.1, into a MeasuredResponse
 * in MHz and 50 ohms, or into a refusal that says where and why. The text is walked once, line by
 * line: keywords and the option line settle how numbers are read, and data lines fill a nine-value
 * buffer that becomes a point when full. Units and format must therefore be known before the first
 * value. Points stay in the file's own reference until the whole file has been checked, and are
 * then carried to 50 ohms. The first refusal ends the reading.
 */
#include "extract/touchstone_read.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using Complex = std::complex<double>;

// A point of a two-port file: the frequency and four pairs of numbers.
constexpr int values_a_point = 9;

// The reference every value is carried to.
constexpr double reference_ohms = 50;

// Below this magnitude (-300 dB) a parameter counts as not written.
constexpr double zero_magnitude = 1e-15;

enum class Format { ri, ma, db };

// The defaults are what a bare # means: GHz, magnitude and angle, 50 ohms. seen tells such a line
// from no option line at all.
struct OptionLine {
    bool seen = false;
    double mhz_per_unit = 1000; // GHz unless the line says otherwise
    Format format = Format::ma;
    double reference_ohms = 50;
};

// The carriage return is a blank, so lines that end in CR LF lose it in trimmed(). The newline is
// absent because read() has already cut the text there.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// ASCII letters only, so the result does not hang on the locale as std::toupper's would.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The words are views into line and last only as long as the text under it. A run of blanks makes
// no empty word.
std::vector<std::string_view> words_of(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]))
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A word of the file as a message quotes it: at most 16 characters, each
// byte that is not printable ASCII a question mark.
std::string quoted(std::string_view word)
{
    std::string text = "'";
    for (std::size_t i = 0; i < word.size() && i < 16; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (word.size() > 16) text += "...";
    return text + "'";
}

// A decimal number as the C library reads one, the whole word or nothing.
std::optional<double> number_of(std::string_view word)
{
    const std::string copy(word);
    // An empty word has to go first: strtod converts nothing there and leaves end at the start,
    // which is also the finish, so 0 would pass as its value.
    if (copy.empty() || std::strlen(copy.c_str()) != copy.size()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // A word such as 1.5x leaves end at the x and is refused. inf, nan and an overflowing 1e999 do
    // pass, so callers that keep the value test it with isfinite.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// A whole number word of at most six digits.
std::optional<int> count_of(std::string_view word)
{
    // Six digits hold n to 999999, so the sum below cannot overflow an int. Zero passes, and
    // callers test for it where it matters.
    if (word.empty() || word.size() > 6) return std::nullopt;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The number of ports a name ending in .sNp gives, if it does.
std::optional<int> ports_by_name(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view ext = name.substr(dot + 1);
    // s2p gives 2 and s12p gives 12. An ending like snp gives no count, and read() then goes by
    // the content alone.
    if (ext.size() < 3 || upper(ext.front()) != 'S' || upper(ext.back()) != 'P')
        return std::nullopt;
    return count_of(ext.substr(1, ext.size() - 2));
}

bool finite(const Complex& s) { return std::isfinite(s.real()) && std::isfinite(s.imag()); }

// One point as the file states it, still in the file's reference. s keeps this order even where
// the file writes S12 before S21, and the indices in renormalized() and finish() rely on it.
struct Point {
    double f_mhz = 0;
    std::array<Complex, 4> s; // S11, S21, S12, S22
};

// Reads one text once: nothing resets its state for a second read(). It holds views of the text
// and the name, so both must outlive it.
class Reader {
public:
    Reader(std::string_view text, std::string_view name) : text_(text), name_(name) {}

    TouchstoneReading read()
    {
        // The name is asked first because content tells late: the first line of a four-port point,
        // a frequency and four pairs, has the nine values of a whole two-port point.
        if (const std::optional<int> ports = ports_by_name(name_); ports && *ports != 2) {
            refuse(1, "a file of " + std::to_string(*ports) +
                          " ports by its name; only two-port files are read");
            return reading_;
        }
        std::size_t at = 0;
        long number = 0;
        while (at < text_.size() && !done()) {
            // Without a closing newline the rest of the text is the last line; with one, at lands
            // on the end of the text and no empty line is counted after it.
            std::size_t end = text_.find('\n', at);
            if (end == std::string_view::npos) end = text_.size();
            ++number;
            line(number, text_.substr(at, end - at));
            at = end + 1;
        }
        // An empty text still gets a line number, 1, for its refusal. A file that ended at [End]
        // or at noise data has been through finish() already.
        if (!done()) finish(number == 0 ? 1 : number);
        return reading_;
    }

private:
    std::string_view text_;
    std::string_view name_;
    TouchstoneReading reading_;
    bool refused_ = false;
    bool ended_ = false; // [End], or the noise data of a 1.1 file

    OptionLine options_;
    bool version_two_ = false;
    // Cleared by the first line with content, so comments and blank lines may come before
    // [Version].
    bool first_line_ = true;
    bool network_data_ = false; // 2.0: after [Network Data]
    // Empty until its keyword is read. [Network Data] is refused without it, which is what lets
    // point() dereference it in a 2.0 file.
    std::optional<bool> order_12_21;
    std::optional<int> frequencies_;
    // 2.0's [Reference]: its resistances, one a port, over as many lines
    // as they take.
    bool reading_references_ = false;
    long reference_line_ = 0;
    std::vector<double> references_;

    // Laid out as in the file: the frequency at 0, the pairs at 1, 3, 5 and 7. count_ is both the
    // number filled and the place of the next value, and goes back to 0 once point() has taken
    // them.
    std::array<double, values_a_point> values_{};
    int count_ = 0;            // of the point being read
    long point_line_ = 0;      // where it started
    int lines_of_point_ = 0;   // the lines it has taken so far
    bool three_a_line_ = true; // each of them with three values
    long last_data_line_ = 0;
    std::vector<Point> points_;

    bool done() const { return refused_ || ended_; }

    // Callers must return right after this, since a second refusal would replace the first. The
    // message keeps the full line number, while the int field stops at its largest value.
    void refuse(long line, const std::string& what)
    {
        refused_ = true;
        reading_.read = false;
        reading_.line = static_cast<int>(std::min<long>(line, 2147483647L));
        reading_.refusal = std::string(name_) + ":" + std::to_string(line) + ": " + what;
    }

    void line(long number, std::string_view text)
    {
        // The comment is cut off first, so that a line holding nothing else counts as blank and a
        // [ or # within a comment has no effect.
        const std::size_t bang = text.find('!');
        if (bang != std::string_view::npos) text = text.substr(0, bang);
        text = trimmed(text);
        if (text.empty()) return;
        const bool first = first_line_;
        first_line_ = false;
        if (text.front() == '[') return keyword(number, text, first);
        if (text.front() == '#') return option_line(number, text.substr(1));
        data_line(number, text);
    }

    void option_line(long number, std::string_view text)
    {
        // Only the first option line counts; later ones are left alone.
        if (options_.seen) return;
        if (count_ > 0 || !points_.empty()) return refuse(number, "the option line after the data");
        OptionLine o;
        o.seen = true;
        bool unit = false;
        bool parameter = false;
        bool format = false;
        bool reference = false;
        const std::vector<std::string_view> words = words_of(text);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string_view w = words[i];
            // Marks an option as given. False means it was given before and the refusal is already
            // set, so the caller only has to return.
            const auto once = [&](bool& seen, const char* what) {
                if (seen) refuse(number, std::string("bad option line: a second ") + what);
                seen = true;
                return !refused_;
            };
            if (same_word(w, "HZ") || same_word(w, "KHZ") || same_word(w, "MHZ") ||
                same_word(w, "GHZ")) {
                if (!once(unit, "frequency unit")) return;
                // The factor to MHz: 2400000 kHz times 1e-3 is 2400 MHz.
                o.mhz_per_unit = same_word(w, "HZ")    ? 1e-6
                                 : same_word(w, "KHZ") ? 1e-3
                                 : same_word(w, "MHZ") ? 1
                                                       : 1000;
            } else if (same_word(w, "S")) {
                if (!once(parameter, "parameter")) return;
            } else if (same_word(w, "Y") || same_word(w, "Z") || same_word(w, "H") ||
                       same_word(w, "G")) {
                return refuse(number, "bad option line: " + std::string(w) +
                                          " parameters; only S parameters are read");
            } else if (same_word(w, "RI") || same_word(w, "MA") || same_word(w, "DB")) {
                if (!once(format, "format")) return;
                o.format = same_word(w, "RI")   ? Format::ri
                           : same_word(w, "MA") ? Format::ma
                                                : Format::db;
            } else if (same_word(w, "R")) {
                if (!once(reference, "reference")) return;
                // The word after R is its value, and the extra step of i below keeps that word
                // from being read as an option of its own.
                const std::optional<double> r =
                    i + 1 < words.size() ? number_of(words[i + 1]) : std::nullopt;
                if (!r || !std::isfinite(*r) || !(*r > 0))
                    return refuse(number, "bad option line: R needs a resistance above 0");
                o.reference_ohms = *r;
                ++i;
            } else {
                return refuse(number, "bad option line: " + quoted(w) + " is not an option");
            }
        }
        // Replaces the options as a whole, which is why [Reference] has to come after this line:
        // its resistance would otherwise be overwritten by R or the default 50.
        options_ = o;
    }

    void keyword(long number, std::string_view text, bool first)
    {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return refuse(number, "a keyword without its ']'");
        const std::string_view key = trimmed(text.substr(1, close - 1));
        const std::vector<std::string_view> words = words_of(text.substr(close + 1));
        const std::string name = "[" + std::string(key) + "]";
        // A keyword that arrives while a resistance is still owed cuts [Reference] short, so the
        // refusal points at the line where that began.
        if (reading_references_)
            return refuse(reference_line_, "[Reference] needs a resistance for each port");
        if (same_word(key, "Version")) {
            if (!first) return refuse(number, "[Version] must be the first line");
            if (words.size() != 1 || !(words[0] == "2.0" || words[0] == "2.1"))
                return refuse(number, "[Version] needs 2.0 or 2.1");
            version_two_ = true;
            return;
        }
        // Only [Version] gets past this test without version_two_ set, so a 1.1 file is refused at
        // its first keyword.
        if (!version_two_)
            return refuse(number, "the keyword " + name + " in a file without [Version] first");
        // Once the data has begun, its order, count and reference are settled, and only [End] may
        // follow.
        if (network_data_ && !same_word(key, "End"))
            return refuse(number, "the keyword " + name + " in the network data");
        if (same_word(key, "Number of Ports")) {
            const std::optional<int> n = words.size() == 1 ? count_of(words[0]) : std::nullopt;
            if (!n) return refuse(number, "[Number of Ports] needs a whole number");
            if (*n != 2)
                return refuse(number, "a file of " + std::to_string(*n) +
                                          " ports; only two-port files are read");
            return;
        }
        if (same_word(key, "Two-Port Data Order")) {
            if (words.size() == 1 && words[0] == "12_21") {
                order_12_21 = true;
            } else if (words.size() == 1 && words[0] == "21_12") {
                order_12_21 = false;
            } else {
                return refuse(number, "[Two-Port Data Order] needs 12_21 or 21_12");
            }
            return;
        }
        if (same_word(key, "Number of Frequencies")) {
            const std::optional<int> n = words.size() == 1 ? count_of(words[0]) : std::nullopt;
            if (!n || *n < 1) return refuse(number, "[Number of Frequencies] needs a count");
            frequencies_ = *n;
            return;
        }
        if (same_word(key, "Reference")) {
            if (!options_.seen) return refuse(number, "[Reference] before the option line");
            reading_references_ = true;
            reference_line_ = number;
            // Words on the keyword's own line count too. If they are fewer than two, data_line()
            // hands the following lines to references() until both resistances are in.
            return references(words);
        }
        if (same_word(key, "Matrix Format")) {
            if (words.size() == 1 && same_word(words[0], "Full")) return;
            return refuse(number, "[Matrix Format]: only full matrices are read");
        }
        if (same_word(key, "Network Data")) {
            // The data cannot be read without the option line's unit and format and the order of
            // the middle pairs; finish() needs the count to compare with the points.
            if (!options_.seen) return refuse(number, "[Network Data] before the option line");
            if (!order_12_21) return refuse(number, "[Network Data] before [Two-Port Data Order]");
            if (!frequencies_)
                return refuse(number, "[Network Data] before [Number of Frequencies]");
            network_data_ = true;
            return;
        }
        if (same_word(key, "End")) {
            if (!network_data_) return refuse(number, "[End] before [Network Data]");
            // finish() makes the last checks and builds the response, then ended_ stops read(), so
            // text after [End] is not looked at.
            finish(number);
            ended_ = true;
            return;
        }
        refuse(number, "the keyword " + name + " is not read");
    }

    // The resistances of [Reference]: both the same, which the values are
    // carried from to 50 ohms in place of the option line's R.
    void references(const std::vector<std::string_view>& words)
    {
        for (std::string_view w : words) {
            const std::optional<double> r = number_of(w);
            if (!r || !std::isfinite(*r) || !(*r > 0))
                return refuse(reference_line_, "[Reference] needs resistances above 0");
            // Catches a third value on the line that completes the pair. One on a later line is
            // refused by data_line() as data before [Network Data].
            if (references_.size() == 2)
                return refuse(reference_line_, "[Reference] needs a resistance for each port");
            references_.push_back(*r);
        }
        if (references_.size() < 2) return;
        reading_references_ = false;
        if (references_[0] != references_[1])
            return refuse(reference_line_, "[Reference]: ports of different references are not "
                                           "read");
        options_.reference_ohms = references_[0];
    }

    void data_line(long number, std::string_view text)
    {
        if (reading_references_) return references(words_of(text));
        if (!options_.seen) return refuse(number, "data before the option line");
        if (version_two_ && !network_data_) return refuse(number, "data before [Network Data]");
        const std::vector<std::string_view> words = words_of(text);
        // The noise parameters of a 1.1 two-port file follow its points,
        // five numbers a line, starting again at a frequency not above the
        // last: the network data ends there.
        if (!version_two_ && count_ == 0 && !points_.empty() && words.size() == 5) {
            // Five values whose frequency does rise are taken for a point that goes on over the
            // next line. The unit is applied before comparing, since points_ is in MHz.
            const std::optional<double> f = number_of(words[0]);
            if (f && *f * options_.mhz_per_unit <= points_.back().f_mhz) {
                finish(number);
                ended_ = true;
                return;
            }
        }
        // Kept for finish(), which names the last line with data when a point is left short.
        last_data_line_ = number;
        // A point's first line holds its frequency and whole pairs.
        if (count_ == 0 && words.size() % 2 == 0)
            return refuse(number, std::to_string(words.size()) +
                                      " values where a point starts with its frequency "
                                      "(a file of more ports?)");
        if (count_ == 0) {
            point_line_ = number;
            lines_of_point_ = 0;
            three_a_line_ = true;
        }
        // A point may be spread over several lines. Their number and length are what tell it from
        // three one-port points, a frequency and one pair each, which also add up to nine values.
        ++lines_of_point_;
        if (words.size() != 3) three_a_line_ = false;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::optional<double> v = number_of(words[i]);
            if (!v) return refuse(number, quoted(words[i]) + " is not a number");
            if (!std::isfinite(*v)) return refuse(number, "a value that is not finite");
            // The frequency is judged before the rest of its point is read, so a fault in it is
            // the one reported.
            if (count_ == 0 && !frequency(number, *v)) return;
            values_[static_cast<std::size_t>(count_++)] = *v;
            if (count_ < values_a_point) continue;
            // A point must end with its line. A three-port file, with seven values and then six,
            // fills the nine at the second word of its second line and is refused with four left
            // over.
            if (i + 1 < words.size())
                return refuse(number, "more values than the nine of a two-port point "
                                      "(a file of more ports?)");
            if (lines_of_point_ == 3 && three_a_line_)
                return refuse(point_line_, "a one-port file: three values a line");
            if (!point(number)) return;
            count_ = 0;
        }
    }

    // f is in the file's unit. Zero is allowed but a repeated frequency is not, because
    // MeasuredResponse promises strictly ascending points.
    bool frequency(long number, double f)
    {
        const double f_mhz = f * options_.mhz_per_unit;
        // A finite number can still overflow in the change of unit: 1e306 GHz times 1000 is beyond
        // a double.
        if (!std::isfinite(f_mhz)) {
            refuse(number, "a frequency beyond the range of numbers");
            return false;
        }
        if (f_mhz < 0) {
            refuse(number, "a frequency below 0");
            return false;
        }
        if (!points_.empty() && !(f_mhz > points_.back().f_mhz)) {
            refuse(number, "the frequency does not rise");
            return false;
        }
        return true;
    }

    // at is the place of the pair's first number in values_; angles are in degrees. In dB the
    // magnitude is 10^(a/20), so -20 at 90 degrees gives 0.1j.
    Complex pair(std::size_t at) const
    {
        const double a = values_[at];
        const double b = values_[at + 1];
        if (options_.format == Format::ri) return {a, b};
        const double magnitude = options_.format == Format::ma ? a : std::pow(10.0, a / 20);
        const double angle = b * std::numbers::pi / 180;
        return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
    }

    bool point(long number)
    {
        Point p;
        p.f_mhz = values_[0] * options_.mhz_per_unit;
        // A 1.1 file has S21 before S12. In a 2.0 file the keyword decides, and with 12_21 the
        // second and third pairs trade places.
        const bool s12_first = version_two_ && *order_12_21;
        p.s[0] = pair(1);
        p.s[s12_first ? 2 : 1] = pair(3);
        p.s[s12_first ? 1 : 2] = pair(5);
        p.s[3] = pair(7);
        // Finite numbers in the file can overflow on conversion: 10000 dB is a magnitude of
        // 10^500.
        if (!std::ranges::all_of(p.s, finite)) {
            refuse(number, "a value beyond the range of numbers");
            return false;
        }
        points_.push_back(p);
        return true;
    }

    // S referred to R carried to 50 ohms: (S - r U)(U - r S)^-1 with
    // r = (50 - R) / (50 + R), the reflection of 50 ohms in R.
    bool renormalized(Point& p) const
    {
        // For R = 75, r = -25 / 125 = -0.2. A port with no reflection and no transmission at 75
        // ohms then gets (0 + 0.2) / 1 = 0.2, which is what 75 ohms reflects in a 50 ohm system.
        const double r =
            (reference_ohms - options_.reference_ohms) / (reference_ohms + options_.reference_ohms);
        // S - rU, and U - rS.
        const Complex a = p.s[0] - r;
        // b is S12 and c is S21, so the indices 2 and 1 run against the order of the matrix. All
        // eight terms are taken before p.s is overwritten below.
        const Complex b = p.s[2];
        const Complex c = p.s[1];
        const Complex d = p.s[3] - r;
        const Complex e = 1.0 - r * p.s[0];
        const Complex f = -r * p.s[2];
        const Complex g = -r * p.s[1];
        const Complex h = 1.0 - r * p.s[3];
        const Complex det = e * h - f * g;
        // Written as a negation so that a determinant that is not a number fails as a zero one
        // does.
        if (!(std::abs(det) > 0)) return false;
        // (S - rU) times the inverse of (U - rS): [h -f; -g e] / det.
        p.s[0] = (a * h - b * g) / det;
        p.s[2] = (-a * f + b * e) / det;
        p.s[1] = (c * h - d * g) / det;
        p.s[3] = (-c * f + d * e) / det;
        return std::ranges::all_of(p.s, finite);
    }

    // Makes the checks that need the whole file, then builds the response. It is reached from the
    // end of the text, from [End] or from the first noise line, and done() keeps that to one call.
    void finish(long number)
    {
        if (count_ > 0)
            return refuse(last_data_line_, "a missing value: the point of line " +
                                               std::to_string(point_line_) + " has " +
                                               std::to_string(count_) + " of its nine");
        if (version_two_ && !network_data_) return refuse(number, "no [Network Data]");
        if (points_.empty()) return refuse(number, "no points");
        if (frequencies_ && static_cast<std::size_t>(*frequencies_) != points_.size())
            return refuse(number, "[Number of Frequencies] is " + std::to_string(*frequencies_) +
                                      " and the file has " + std::to_string(points_.size()));
        // A single S12 or S22 at or above the limit makes the whole file a full two-port one.
        bool one_path = true;
        for (const Point& p : points_)
            if (std::abs(p.s[2]) >= zero_magnitude || std::abs(p.s[3]) >= zero_magnitude)
                one_path = false;
        // The comparison is exact, so a file at 50 ohms skips the arithmetic and keeps its values
        // as read. At another R all four parameters are needed, since the determinant mixes them,
        // and a one-path file has only two.
        const bool renormalize = options_.reference_ohms != reference_ohms;
        if (one_path && renormalize)
            return refuse(number, "S12 and S22 are zero and R is not 50: the file cannot be "
                                  "carried to 50 ohms");
        MeasuredResponse& m = reading_.response;
        m.s11_s21_only = one_path;
        m.points.reserve(points_.size());
        // p is a copy, so points_ stays as read. A refusal in this loop can leave earlier points
        // in the response, so callers must go by read and not by the points.
        for (Point p : points_) {
            if (renormalize && !renormalized(p))
                return refuse(number, "a point that cannot be carried to 50 ohms");
            MeasuredPoint q;
            q.f_mhz = p.f_mhz;
            q.s11 = p.s[0];
            q.s21 = p.s[1];
            q.s12 = p.s[2];
            q.s22 = p.s[3];
            m.points.push_back(q);
        }
        reading_.read = true;
    }
};

} // namespace

// Opens nothing: name serves for the port count in its ending and as the prefix of refusals.
TouchstoneReading parse_touchstone(std::string_view text, std::string_view name)
{
    return Reader(text, name).read();
}

TouchstoneReading read_touchstone_file(const std::string& path)
{
    // Binary mode delivers the bytes as they are, carriage returns included. The pointer closes
    // the file on every return and calls no fclose where the open failed.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
    TouchstoneReading failed;
    if (!in) {
        failed.refusal = path + ": " + std::strerror(errno);
        return failed;
    }
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    // fread gives 0 both at the end of the file and on an error, so only the ferror test below
    // tells a whole text from a broken-off one.
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        text.append(buffer, got);
    if (std::ferror(in.get()) != 0) {
        failed.refusal = path + ": " + std::strerror(errno);
        return failed;
    }
    return parse_touchstone(text, path);
}
