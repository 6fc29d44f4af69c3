#include "housing/open_end.h"

// Not yet computed: no excess capacitance, so the rods keep their
// uncorrected length.
double open_end_capacitance_pf(double /*b_in*/, double /*t_in*/, double /*gap_in*/) { return 0; }
