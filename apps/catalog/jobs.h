// A minimal work pool: every index of a range handed out to a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace fenwix::catalog {

// Calls task(i, worker) for each i in [0, count) on `workers` threads (at
// least one), each thread taking the next index when it is free, so long and
// short tasks even out; `worker` (0 for the calling thread) names the thread,
// for state of its own. Returns when all are done. If a task throws, no
// further index is started and the first exception is rethrown here.
void RunParallel(std::size_t count, int workers, const std::function<void(std::size_t, int)>& task);

}  // namespace fenwix::catalog
