// Work spread over threads: each index is done once, by some thread, and
// writes only its own results, so that what comes out does not depend on
// the number of threads or on which thread did what.
#pragma once

#include <functional>

// The CPUs this process may run on, from its affinity mask; at least 1.
int cpus_of_affinity_mask();

// Calls work(i) for every i in [0, count) on up to `threads` threads, the
// calling one among them. Where the system gives fewer threads than asked
// for, those it gives do all the work.
void for_each_index(int count, int threads, const std::function<void(int)>& work);
