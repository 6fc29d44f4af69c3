// Writes housing/open_end_table_values.h, the open end's table, from the
// field solve at every node: build the target zobran_open_end_table and
// run it with the file as its output.
#include "housing/open_end_field.h"
#include "housing/open_end_table.h"
#include "housing/table_maker.h"

int main()
{
    OpenEndTable table{};
    table_maker::solve_every_node(table, [](std::size_t n) {
        const double t = open_end_table_rod(n / open_end_table_gaps);
        const double u = open_end_table_gap(n % open_end_table_gaps);
        return open_end_table_entry(open_end_excess_extrapolated(t, u), t, u);
    });
    table_maker::print_table(table,
                             "// Made by housing/open_end_table_maker.cpp: the open end's field "
                             "solved\n// at every node of housing/open_end_table.h. Do not "
                             "edit.\n",
                             "housing/open_end_table.h", "OpenEndTable", "open_end_table_values",
                             open_end_table_gaps);
    return 0;
}
