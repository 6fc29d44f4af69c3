/*
 * Threads draw indices one at a time from a shared atomic counter until it reaches count, so a
 * slow index holds up only the thread that took it.
 */
#include "tolerance/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int cpus_of_affinity_mask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

void for_each_index(int count, int threads, const std::function<void(int)>& work)
{
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    // A failure (out of memory) stops the taking of work and is raised
    // again in the calling thread once all have stopped.
    auto take_work = [&] {
        try {
            for (int i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            // Indices already taken still run to their end; of several failures the first recorded
            // is kept.
            next = count;
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    // The caller works too: 8 threads for 3 indices start 2 helpers, and count 0 gives -1, so
    // none.
    const int wanted = std::min(threads, count) - 1;
    for (int t = 0; t < wanted; ++t) {
        try {
            helpers.emplace_back(take_work);
        } catch (const std::system_error&) {
            break;
        }
    }
    take_work();
    // Helpers hold references to the locals here; joining them first also makes failure readable
    // without the lock.
    for (std::thread& helper : helpers)
        helper.join();
    if (failure) std::rethrow_exception(failure);
}
