/*
 * Checks the state prepared at start-up, its constants, array sizes and zeroed values, and the
 * screen space the introduction takes, by calling the program's functions directly and reading the
 * globals design and console_out.
 */
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "app/program.h"
#include "console/output.h"
#include "design_state.h"

namespace {

TEST(StartUp, PiAndTheArraysArePreparedOnce)
{
    design = DesignState{};
    prepare_design_state();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(design.pi), 0x40490FDBu);
    EXPECT_EQ(design.max_index, 30.0f);
    for (const std::vector<float>* a : {&design.cheb_a, &design.cheb_b, &design.g, &design.end_k}) {
        EXPECT_EQ(a->size(), 31u);
        for (float v : *a)
            EXPECT_EQ(v, 0.0f);
    }
    for (PairMatrix* m : {&design.k_coupling, &design.spacing}) {
        EXPECT_EQ(m->first_count, 31);
        EXPECT_EQ(m->second_count, 32);
        EXPECT_EQ(m->cells.size(), 31u * 32u);
        // The highest index pair has to land in the last cell: 30 * 32 + 31 = 991 of 992.
        pair_cell(*m, 30, 31) = 1;
        EXPECT_EQ(m->cells.back(), 1.0f);
    }
    EXPECT_EQ(design.ripple_db, 0.0f);
    EXPECT_EQ(design.sections, 0);
}

TEST(StartUp, TheIntroductionFillsTwentyThreeRows)
{
    console_out = ConsoleOutput{};
    console_out.fd = -1;
    console_out.terminal = true;
    banner();
    show_introduction();
    // Row 24, column 1 without a scroll means 23 rows were used.
    EXPECT_EQ(console_out.cursor_row, 24);
    EXPECT_EQ(console_out.cursor_column, 1);
    EXPECT_EQ(console_out.scrolls, 0);
    console_out.pending.clear();
}

} // namespace
