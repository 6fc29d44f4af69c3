// Writes housing/open_end_table_values.h, the open end's table, from the
// field solve at every node: build the target zobran_open_end_table and
// run it with the file as its output.
#include "housing/open_end_field.h"
#include "housing/open_end_table.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    OpenEndTable table{};
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&table, w, workers] {
            for (std::size_t n = w; n < table.size(); n += workers) {
                const std::size_t k = n / open_end_table_gaps;
                const std::size_t g = n % open_end_table_gaps;
                const double t = open_end_table_rod(k);
                const double u = open_end_table_gap(g);
                table[n] = open_end_table_entry(open_end_excess_extrapolated(t, u), t, u);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::printf("// Made by housing/open_end_table_maker.cpp: the open end's field solved\n"
                "// at every node of housing/open_end_table.h. Do not edit.\n"
                "#pragma once\n\n#include \"housing/open_end_table.h\"\n\n"
                "inline constexpr OpenEndTable open_end_table_values{\n");
    for (std::size_t n = 0; n < table.size(); ++n)
        std::printf("%s%.7g,%s", n % open_end_table_gaps == 0 ? "    " : " ", table[n],
                    n % open_end_table_gaps == open_end_table_gaps - 1 ? "\n" : "");
    std::printf("};\n");
    return 0;
}
