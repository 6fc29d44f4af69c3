// The one record of everything a design computes. It is created at start,
// sized once, and never cleared: a field or element that a design does not
// write keeps what an earlier design left (zero before the first design).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A pair matrix: the value of pair (j, j+1) stands at (j, j+1).
struct PairMatrix {
    std::vector<float> cells;
    int first_count = 0;  // first index 0 .. first_count - 1
    int second_count = 0; // second index 0 .. second_count - 1
};

struct DesignState {
    float pi = 0;
    float max_index = 0;
    std::string answer;

    // Design inputs.
    float ripple_db = 0;
    std::int16_t sections = 0;
    float f_lower = 0;
    float f_upper = 0;

    // Lowpass prototype.
    float bw_ratio = 0;
    float eps_ripple = 0;
    float eps_3db = 0;
    float eps_ratio = 0;
    float acosh_ratio = 0;
    float log10_e = 0;
    float coth_term = 0;
    float beta = 0;
    float gamma = 0;
    float coth_quarter_beta = 0;

    // Band-pass values.
    float f_center = 0;
    float bandwidth = 0;
    float frac_bw = 0;

    // Physical values.
    float ground_spacing = 0;
    float rod_diameter = 0;
    float b_over_t = 0;
    float rod_coth = 0;
    float rod_acoth = 0;
    float accuracy_warning = 0;

    // Tap values.
    float log_term = 0;
    float z0_rod = 0;
    float tap_q = 0;
    float asin_term = 0;
    float tap_fraction = 0;

    // Arrays, indexed 0 .. max_index; sized once at start.
    std::vector<float> cheb_a;
    std::vector<float> cheb_b;
    std::vector<float> g;
    std::vector<float> end_k;
    PairMatrix k_coupling;
    PairMatrix spacing;
    // The scaled coupling of every pair of the last physical-input pass,
    // kept apart so the normalised couplings survive for the next pass.
    std::vector<float> scaled_k;
};

// Sections the arrays can hold: g(N + 1) must lie within g.
inline constexpr std::int16_t max_sections = 29;

extern DesignState design;

inline float& element(std::vector<float>& array, int index)
{
    return array.at(static_cast<std::size_t>(index));
}

inline float& pair_cell(PairMatrix& m, int j, int k)
{
    return m.cells.at(static_cast<std::size_t>(j) * static_cast<std::size_t>(m.second_count) +
                      static_cast<std::size_t>(k));
}
