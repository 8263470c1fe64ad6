/*
 * Runs view-drawing jobs on one thread, started by the first Submit, and assembles tiled views
 * into one picture. Submit and Cancel raise a shared generation under the mutex. Run takes the
 * waiting job, draws it without the lock, and keeps the frame only if the generation is still the
 * same. It then calls ready_, and the owner collects the frame with Take. DrawViewInTiles draws
 * each tile through DrawView and copies its rows into place.
 */
#include "viewer/renderworker.h"

#include <algorithm>
#include <utility>

namespace fenwix::viewer {

RenderWorker::RenderWorker(std::function<void()> ready) : ready_(std::move(ready)) {}

// Setting stopping_ under the lock makes Run return at its next wait. A job already drawing still
// finishes, but its frame is discarded because stopping_ is checked again after relocking.
RenderWorker::~RenderWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t RenderWorker::Submit(Job job) {
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    generation = ++generation_;
    waiting_ = std::move(job);
    done_.reset();
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
  return generation;
}

void RenderWorker::Cancel() {
  Job dropped;
  {
    const std::lock_guard lock(mutex_);
    // Raising the generation makes a job that is already running fail Run's generation check, so
    // its frame is never stored.
    ++generation_;
    if (waiting_) dropped = std::move(*waiting_);
    waiting_.reset();
    done_.reset();
  }
  // `dropped` lets go of what the job held outside the lock.
}

std::optional<RenderWorker::Frame> RenderWorker::Take() {
  const std::lock_guard lock(mutex_);
  std::optional<Frame> frame = std::move(done_);
  done_.reset();
  return frame;
}

void RenderWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
    if (stopping_) return;
    Job job = std::move(*waiting_);
    waiting_.reset();
    // The generation is read under the same lock as the job, which ties the frame to its request.
    // For example, if the frame is tagged 5 and Submit returns 6 during drawing, the frame is
    // dropped.
    const std::uint64_t generation = generation_;
    lock.unlock();
    Frame frame;
    frame.generation = generation;
    try {
      frame.ok = job(frame.image);
    } catch (...) {
      // Out of memory for a huge view: shown as a view that cannot be drawn.
      frame.ok = false;
    }
    job = nullptr;
    lock.lock();
    // A newer request since: this picture shows an old view.
    if (stopping_ || generation != generation_) continue;
    done_ = std::move(frame);
    lock.unlock();
    ready_();
    lock.lock();
  }
}

bool DrawViewInTiles(const LoadedDesign& design, const std::vector<ViewTile>& tiles, const ViewRequest& base,
                     int width, int height, RgbaImage& out) {
  auto draw = [&](const ViewTile& tile, RgbaImage& part) {
    ViewRequest request = base;
    request.width = tile.width;
    request.height = tile.height;
    request.region = tile.region;
    // A tile counts only if DrawView succeeded and returned exactly the size asked for, because
    // the row copies below read tile.width pixels from each row of the part.
    return design.DrawView(request, part) && part.width == tile.width && part.height == tile.height;
  };
  // One tile that is the whole view: drawn in place, not copied.
  if (tiles.size() == 1 && tiles[0].x == 0 && tiles[0].y == 0 && tiles[0].width == width &&
      tiles[0].height == height) {
    return draw(tiles[0], out);
  }
  out.width = width;
  out.height = height;
  // Starts zero-filled, so any pixel that no tile covers stays all-zero RGBA.
  out.pixels.assign(static_cast<std::size_t>(width) * height * RgbaImage::kBytesPerPixel, 0);
  RgbaImage part;
  for (const ViewTile& tile : tiles) {
    if (!draw(tile, part)) return false;
    if (tile.x < 0 || tile.y < 0 || tile.x + tile.width > width || tile.y + tile.height > height) return false;
    const std::size_t row = static_cast<std::size_t>(tile.width) * RgbaImage::kBytesPerPixel;
    for (int y = 0; y < tile.height; ++y) {
      // Row y of the tile lands on picture row tile.y + y, starting tile.x pixels in. For example,
      // a tile at x 2500 in a 5000-wide picture starts 2500 × kBytesPerPixel bytes into that row.
      std::copy_n(part.pixels.data() + static_cast<std::size_t>(y) * row, row,
                  out.pixels.data() +
                      ((static_cast<std::size_t>(tile.y) + y) * width + tile.x) * RgbaImage::kBytesPerPixel);
    }
  }
  return true;
}

}  // namespace fenwix::viewer
