// Writes housing/disc_end_table_values.h, the table of a combline rod's
// end with its disc, from the field solve at every node: build the target
// zobran_disc_end_table and run it with the file as its output.
#include "housing/disc_end_table.h"
#include "housing/open_end_field.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    DiscEndTable table{};
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&table, &next] {
            for (std::size_t n = next++; n < table.size(); n = next++) {
                const std::size_t k = n / (disc_end_table_discs * disc_end_table_gaps);
                const std::size_t s = n / disc_end_table_gaps % disc_end_table_discs;
                const std::size_t g = n % disc_end_table_gaps;
                const double t = disc_end_table_rod(k);
                const double d = disc_over_b(t, disc_end_table_disc(s));
                const double u = disc_end_table_gap(g);
                const EndShape shape{t, u, d, disc_thickness_per_rod * t};
                table[n] = disc_end_table_entry(open_end_excess_extrapolated(shape), d, u);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::printf("// Made by housing/disc_end_table_maker.cpp: the end of a rod with its\n"
                "// disc solved at every node of housing/disc_end_table.h. Do not edit.\n"
                "#pragma once\n\n#include \"housing/disc_end_table.h\"\n\n"
                "inline constexpr DiscEndTable disc_end_table_values{\n");
    for (std::size_t n = 0; n < table.size(); ++n)
        std::printf("%s%.7g,%s", n % disc_end_table_gaps == 0 ? "    " : " ", table[n],
                    n % disc_end_table_gaps == disc_end_table_gaps - 1 ? "\n" : "");
    std::printf("};\n");
    return 0;
}
