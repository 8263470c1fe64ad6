#include "orderedjobs.h"

#include <algorithm>
#include <thread>

namespace fenwix::app {

OrderedJobs::OrderedJobs(std::size_t count, int threads)
    : count_(count),
      threads_(static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1,
                                                        std::max<std::size_t>(count, 1)))),
      done_(count, false) {}

void OrderedJobs::Run(const std::function<void(std::size_t, int)>& work,
                      const std::function<void(std::size_t)>& finished) {
  if (threads_ == 1) {
    for (std::size_t i = 0; i < count_; ++i) {
      work(i, 0);
      done_[i] = true;
      finished(i);
    }
    return;
  }
  auto worker = [&](int thread) {
    for (;;) {
      std::size_t index = 0;
      {
        const std::lock_guard lock(mutex_);
        if (next_ == count_) return;
        index = next_++;
      }
      work(index, thread);
      {
        const std::lock_guard lock(mutex_);
        done_[index] = true;
      }
      changed_.notify_all();
    }
  };
  // The calling thread is one of the workers: between items it hands on
  // what is done, in order, and then waits for the rest.
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(threads_ - 1));
  for (int t = 1; t < threads_; ++t) pool.emplace_back(worker, t);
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
  for (;;) {
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      if (next_ == count_) break;
      index = next_++;
    }
    work(index, 0);
    {
      const std::lock_guard lock(mutex_);
      done_[index] = true;
    }
    changed_.notify_all();
    hand_on_done();
  }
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
