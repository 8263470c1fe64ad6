// The view's worker: a request replaced before it starts is never drawn, a
// picture finished after a newer request is dropped, and closing waits for
// the picture being drawn.
#include "viewer/renderworker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "viewer/viewport.h"

namespace fenwix::viewer {
namespace {

using namespace std::chrono_literals;

// Holds a job until released, so that tests decide what is drawn when.
class Gate {
 public:
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return entered_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool entered_ = false;
};

// Counts the worker's news and waits for it.
class Ready {
 public:
  void operator()() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

RenderWorker::Job Picture(int width, std::atomic<int>& drawn, Gate* gate = nullptr) {
  return [width, &drawn, gate](RgbaImage& out) {
    if (gate != nullptr) gate->Pass();
    ++drawn;
    out.width = width;
    out.height = 1;
    out.pixels.assign(static_cast<std::size_t>(width) * RgbaImage::kBytesPerPixel, 0);
    return true;
  };
}

TEST(RenderWorker, OnlyTheNewestRequestIsShown) {
  Ready ready;
  RenderWorker worker([&ready] { ready(); });
  Gate gate;
  std::atomic<int> slow{0};
  std::atomic<int> replaced{0};
  std::atomic<int> newest{0};
  worker.Submit(Picture(1, slow, &gate));
  ASSERT_TRUE(gate.WaitEntered());
  // Two zoom steps while the first is drawn: the first of them waits, and
  // the second replaces it.
  worker.Submit(Picture(2, replaced));
  const std::uint64_t last = worker.Submit(Picture(3, newest));
  EXPECT_FALSE(worker.Take().has_value());
  gate.Open();
  ASSERT_TRUE(ready.WaitFor(1));
  const std::optional<RenderWorker::Frame> frame = worker.Take();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->generation, last);
  EXPECT_TRUE(frame->ok);
  EXPECT_EQ(frame->image.width, 3);
  EXPECT_EQ(slow, 1);      // drawn, but its picture dropped
  EXPECT_EQ(replaced, 0);  // never drawn
  EXPECT_EQ(newest, 1);
  EXPECT_EQ(ready.Count(), 1);
  EXPECT_FALSE(worker.Take().has_value());  // taken once
}

TEST(RenderWorker, ACancelledPictureIsDropped) {
  Ready ready;
  RenderWorker worker([&ready] { ready(); });
  Gate gate;
  std::atomic<int> drawn{0};
  worker.Submit(Picture(1, drawn, &gate));
  ASSERT_TRUE(gate.WaitEntered());
  worker.Cancel();  // another design
  gate.Open();
  // The next request is the one shown.
  std::atomic<int> next{0};
  const std::uint64_t generation = worker.Submit(Picture(5, next));
  ASSERT_TRUE(ready.WaitFor(1));
  const auto frame = worker.Take();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->generation, generation);
  EXPECT_EQ(frame->image.width, 5);
  EXPECT_EQ(ready.Count(), 1);
}

TEST(RenderWorker, AFailedOrThrowingJobGivesAFailedFrame) {
  for (const bool throws : {false, true}) {
    Ready ready;
    RenderWorker worker([&ready] { ready(); });
    worker.Submit([throws](RgbaImage&) -> bool {
      if (throws) throw std::bad_alloc();
      return false;
    });
    ASSERT_TRUE(ready.WaitFor(1));
    const auto frame = worker.Take();
    ASSERT_TRUE(frame.has_value());
    EXPECT_FALSE(frame->ok);
  }
}

TEST(RenderWorker, ClosingWaitsForThePictureBeingDrawnAndTellsNoOne) {
  Ready ready;
  Gate gate;
  std::atomic<int> drawn{0};
  std::atomic<int> waiting{0};
  std::thread opener;
  {
    RenderWorker worker([&ready] { ready(); });
    worker.Submit(Picture(1, drawn, &gate));
    ASSERT_TRUE(gate.WaitEntered());
    worker.Submit(Picture(2, waiting));
    opener = std::thread([&gate] {
      std::this_thread::sleep_for(50ms);
      gate.Open();
    });
  }  // the window closes while the picture is drawn
  opener.join();
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(ready.Count(), 0);
  // A worker never asked for anything starts no thread and closes at once.
  RenderWorker idle([] {});
}

TEST(RenderWorker, TilesMakeOneViewOfTheSize) {
  const LoadedDesign design = LoadedDesign::FromFile(std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst");
  ASSERT_TRUE(design.Ok());
  Viewport port;
  port.SetDesign(design.Extent());
  port.SetWindow(5000, 300);
  ViewRequest base;
  base.background = RgbaColor{255, 255, 255, 255};
  RgbaImage whole;
  ASSERT_TRUE(DrawViewInTiles(design, port.Tiles(), base, port.Width(), port.Height(), whole));
  ASSERT_EQ(whole.width, 5000);
  ASSERT_EQ(whole.height, 300);
  // Every pixel drawn (opaque background), also past 4096.
  for (std::size_t i = 3; i < whole.pixels.size(); i += RgbaImage::kBytesPerPixel) ASSERT_EQ(whole.pixels[i], 255) << i;
  // Tiles that do not fit the picture are refused.
  std::vector<ViewTile> outside = port.Tiles();
  outside.back().x += 10;
  EXPECT_FALSE(DrawViewInTiles(design, outside, base, port.Width(), port.Height(), whole));
}

}  // namespace
}  // namespace fenwix::viewer
