// Draws the view's pictures on a thread of its own, so that a design that
// takes seconds to draw never freezes the window. Only the newest request
// counts: one still waiting is replaced by a newer one, and one finished
// after a newer was asked for is dropped. No Windows header: tested
// everywhere.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/surface.h"
#include "preview/loadeddesign.h"
#include "viewer/viewport.h"

namespace fenwix::viewer {

class RenderWorker {
 public:
  // Draws one picture into `out`; false when it cannot. Runs on the
  // worker's thread: it owns copies of all it reads.
  using Job = std::function<bool(RgbaImage& out)>;

  struct Frame {
    std::uint64_t generation = 0;
    bool ok = false;
    RgbaImage image;
  };

  // `ready` is called on the worker's thread when the newest picture is
  // done; it may only pass the news on (a window posts itself a message)
  // and must not call back into this object.
  explicit RenderWorker(std::function<void()> ready);
  // Waits for the picture being drawn, if any, and drops the rest.
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // Asks for a picture; returns its generation, which the finished Frame
  // carries. Replaces a job that has not started.
  std::uint64_t Submit(Job job);
  // Drops the job waiting and the result of the one being drawn (another
  // design is shown).
  void Cancel();
  // The newest picture once it is done; nothing while it is not, or when a
  // newer one was asked for since.
  std::optional<Frame> Take();

 private:
  void Run();

  std::function<void()> ready_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t generation_ = 0;  // of the newest request
  std::optional<Job> waiting_;
  std::optional<Frame> done_;
  bool stopping_ = false;
  std::thread thread_;  // started with the first job; last, so it starts after the rest
};

// A view of any size, drawn in tiles of at most kMaxViewSide (Viewport::Tiles)
// and put together: `base` gives everything but the size and the region.
bool DrawViewInTiles(const LoadedDesign& design, const std::vector<ViewTile>& tiles, const ViewRequest& base,
                     int width, int height, RgbaImage& out);

}  // namespace fenwix::viewer
