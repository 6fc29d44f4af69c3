// What the two table makers share: every node's entry solved on a few
// threads, each taking the next node not yet taken, and the table printed
// as a header of constants, one row of the last index a line.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

namespace table_maker {

// table[n] = entry(n) for every n; entry is called from several threads.
template <typename Table, typename Entry> void solve_every_node(Table& table, const Entry& entry)
{
    const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&table, &entry, &next] {
            for (std::size_t n = next++; n < table.size(); n = next++)
                table[n] = entry(n);
        });
    for (std::thread& t : threads)
        t.join();
}

// The table as `inline constexpr TYPE NAME{...};` after the comment and
// the include, row entries a line.
template <typename Table>
void print_table(const Table& table, const char* comment, const char* include, const char* type,
                 const char* name, std::size_t row)
{
    std::printf("%s#pragma once\n\n#include \"%s\"\n\ninline constexpr %s %s{\n", comment, include,
                type, name);
    for (std::size_t n = 0; n < table.size(); ++n)
        std::printf("%s%.7g,%s", n % row == 0 ? "    " : " ", table[n],
                    n % row == row - 1 ? "\n" : "");
    std::printf("};\n");
}

} // namespace table_maker
