// Work on a list in a few threads whose results are taken in list order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace fenwix::app {

class OrderedJobs {
 public:
  // `count` items on `threads` threads (at least one; no more than items).
  OrderedJobs(std::size_t count, int threads);

  int threads() const { return threads_; }

  // Calls work(index, thread) for every index, each thread taking the next
  // index when it is free; `thread` (0 to threads() - 1) names the thread's
  // own state, 0 being the calling thread, which works too. On the calling
  // thread, calls finished(index) for every index in order, once its work
  // and that of all before it are done (between the calling thread's own
  // items, and after the last). With one thread everything runs on the
  // calling thread, index after index. `work` must not throw.
  void Run(const std::function<void(std::size_t index, int thread)>& work,
           const std::function<void(std::size_t index)>& finished);

  // From inside work(i): waits until the work of `index` (below i) is done.
  void WaitUntilDone(std::size_t index);

 private:
  // Takes the next index, if any is left, works on it on `thread` and marks
  // it done. False when none was left.
  bool WorkOnNext(const std::function<void(std::size_t, int)>& work, int thread);

  std::size_t count_;
  int threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
};

}  // namespace fenwix::app
