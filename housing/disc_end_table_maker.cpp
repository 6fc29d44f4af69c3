// Writes housing/disc_end_table_values.h, the table of a combline rod's
// end with its disc, from the field solve at every node: build the target
// zobran_disc_end_table and run it with the file as its output.
#include "housing/disc_end_table.h"
#include "housing/open_end_field.h"
#include "housing/table_maker.h"

int main()
{
    DiscEndTable table{};
    table_maker::solve_every_node(table, [](std::size_t n) {
        const std::size_t k = n / (disc_end_table_discs * disc_end_table_gaps);
        const std::size_t s = n / disc_end_table_gaps % disc_end_table_discs;
        const double t = disc_end_table_rod(k);
        const double d = disc_over_b(t, disc_end_table_disc(s));
        const double u = disc_end_table_gap(n % disc_end_table_gaps);
        const EndShape shape{t, u, d, disc_thickness_per_rod * t};
        return disc_end_table_entry(open_end_excess_extrapolated(shape), d, u);
    });
    table_maker::print_table(table,
                             "// Made by housing/disc_end_table_maker.cpp: the end of a rod with "
                             "its\n// disc solved at every node of housing/disc_end_table.h. Do "
                             "not edit.\n",
                             "housing/disc_end_table.h", "DiscEndTable", "disc_end_table_values",
                             disc_end_table_gaps);
    return 0;
}
