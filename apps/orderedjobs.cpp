/*
 * Runs a fixed number of jobs on a small pool in which the calling thread also works, and hands
 * finished results back in index order. WorkOnNext claims next_ under mutex_, runs the work
 * without the lock, then marks done_ and notifies changed_. Run's hand-on loop and WaitUntilDone
 * both read done_ under that lock.
 */
#include "orderedjobs.h"

#include <algorithm>
#include <thread>

namespace fenwix::app {

// Clamped to between 1 and count: eight threads for three items gives three, and zero threads or
// items gives one.
OrderedJobs::OrderedJobs(std::size_t count, int threads)
    : count_(count),
      threads_(static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1,
                                                        std::max<std::size_t>(count, 1)))),
      done_(count, false) {}

bool OrderedJobs::WorkOnNext(const std::function<void(std::size_t, int)>& work, int thread) {
  std::size_t index = 0;
  {
    const std::lock_guard lock(mutex_);
    if (next_ == count_) return false;
    index = next_++;
  }
  // Runs unlocked so that other threads can claim items meanwhile.
  work(index, thread);
  {
    const std::lock_guard lock(mutex_);
    done_[index] = true;
  }
  changed_.notify_all();
  return true;
}

void OrderedJobs::Run(const std::function<void(std::size_t, int)>& work,
                      const std::function<void(std::size_t)>& finished) {
  // The calling thread is one of the workers: between its items it hands
  // on what is done, in order, and then waits for the rest.
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(threads_ - 1));
  for (int t = 1; t < threads_; ++t) {
    pool.emplace_back([this, &work, t] {
      while (WorkOnNext(work, t)) {
      }
    });
  }
  std::size_t handed = 0;
  auto hand_on_done = [&] {
    for (;;) {
      {
        const std::lock_guard lock(mutex_);
        if (handed == count_ || !done_[handed]) return;
      }
      finished(handed++);
    }
  };
  while (WorkOnNext(work, 0)) hand_on_done();
  // Once no item is left to claim, the calling thread waits for each remaining item in order; the
  // pool joins as Run returns.
  for (; handed < count_; ++handed) {
    WaitUntilDone(handed);
    finished(handed);
  }
}

void OrderedJobs::WaitUntilDone(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_[index]; });
}

}  // namespace fenwix::app
