/*
 * Runs a task over every index of a range on a pool of threads that share one atomic counter, with
 * the caller working as thread 0. The first exception stops new indices from starting and is
 * rethrown once every thread has joined.
 */
#include "catalog/jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace fenwix::catalog {

void RunParallel(std::size_t count, int workers, const std::function<void(std::size_t, int)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto work = [&](int worker) {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        task(i, worker);
      } catch (...) {
        const std::lock_guard lock(error_mutex);
        if (!first_error) first_error = std::current_exception();
        failed = true;
      }
    }
  };
  // With count 0 no extra thread starts and work(0) returns at once; workers below 1 count as 1,
  // and no more threads start than there are indices.
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, static_cast<int>(t));
    work(0);  // the calling thread is the first worker
  }  // joins
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace fenwix::catalog
