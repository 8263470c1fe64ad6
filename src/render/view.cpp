#include "render/view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "render/canvasdrawer.h"
#include "render/renderer.h"
#include "render/widethread.h"
#include "stitch/numeric.h"

namespace fenwix {

namespace {

using canvas::CanvasDrawer;

// Threads at most this many pixels wide are drawn as the thumbnail draws
// them: 0.4 mm at the menu's calibration, where one canvas pixel is a thread.
constexpr double kThinThreadPixels = 4.0 / 3.0;
constexpr double kUnitsPerMm = 10.0;

// Feeds a drawer the records one at a time, up to and including the first
// end record; an end is supplied when the records stop without one.
class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::uint8_t> records) : records_(records) {}

  // Processes one record; false when the records are done.
  bool Next(CanvasDrawer& drawer) {
    if (drawer.end_seen() || supplied_end_) return false;
    if (at_ + 2 < records_.size()) {
      drawer.DrawStitchRecord(StitchRecord{records_[at_], records_[at_ + 1], records_[at_ + 2]});
      at_ += kRecordSize;
    } else {
      supplied_end_ = true;
      drawer.DrawStitchRecord(StitchRecord{kEndFlags, 0, 0});
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> records_;
  std::size_t at_ = 0;
  bool supplied_end_ = false;
};

// Processes the records up to the next one counted as a stitch; false when
// the records are done.
bool NextStitch(CanvasDrawer& drawer, RecordCursor& cursor, const DesignInfo& info) {
  const std::int32_t before = info.StitchCount;
  while (info.StitchCount == before) {
    if (!cursor.Next(drawer)) return false;
  }
  return true;
}

// Rows of a view's picture drawn as one band: a band's pixels (8 KB a row
// at 2000 pixels) and the stitches' rows that reach them stay in the
// processor's caches.
constexpr int kBandRows = 64;
// Stitches walked at once before the bands draw them: the walk is done
// once, in bounded memory.
constexpr std::size_t kChunkStitches = 1 << 16;

// A stitch as the walk hands it to the bands.
struct CollectedStitch {
  std::int32_t x0;
  std::int32_t y0;
  std::int32_t x1;
  std::int32_t y1;
  Colorref color;
  bool faded;
};

class StitchCollector final : public canvas::StitchSink {
 public:
  void Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) override {
    stitches.push_back(CollectedStitch{x0, y0, x1, y1, color, faded});
  }
  std::vector<CollectedStitch> stitches;
  bool faded = false;  // the stitches from now on
};
// Bands are drawn by this many threads at most.
constexpr unsigned kMostBandThreads = 4;

bool Finite(double v) { return std::isfinite(v); }

// The first pass over the records, and what every view refuses of a design.
void MeasureDesign(CanvasDrawer& drawer, std::span<const std::uint8_t> stitch_file, DesignInfo& info,
                   ErrorFlag& error) {
  if (stitch_file.size() < kStitchHeaderSize) error = 1;
  if (error != 0) return;
  const auto [span_x, span_y] = canvas::MeasurePass(drawer, StitchRecordBytes(stitch_file), info);
  if (span_x > kMaxCoordinate || span_y > kMaxCoordinate || (span_x == 0 && span_y == 0)) error = 1;
}

bool ValidRequest(const ViewRequest& request) {
  const ViewRegion& r = request.region;
  const bool region_ok = Finite(r.left) && Finite(r.top) && Finite(r.right) && Finite(r.bottom) &&
                         std::abs(r.left) <= kMaxViewCoordinate && std::abs(r.right) <= kMaxViewCoordinate &&
                         std::abs(r.top) <= kMaxViewCoordinate && std::abs(r.bottom) <= kMaxViewCoordinate &&
                         r.right >= r.left && r.bottom >= r.top && (r.right > r.left || r.bottom > r.top);
  return region_ok && request.width >= 1 && request.width <= kMaxViewSide && request.height >= 1 &&
         request.height <= kMaxViewSide && Finite(request.thread_width_mm) &&
         request.thread_width_mm >= kMinThreadWidthMm && request.thread_width_mm <= kMaxThreadWidthMm &&
         request.upto >= 0 && request.only_block >= 0;
}

// One view being drawn: the walk through the records, the picture, and in
// the thin mode the canvas it is reduced from. RenderView runs it to the
// end; the stitch player steps it.
class ViewDrawing {
 public:
  ViewDrawing(const StitchDesign& design, const ViewRequest& request, ErrorFlag& error)
      : design_(design), request_(request), drawer_(design.colors, info_), cursor_(Records()) {
    if (!ValidRequest(request)) error = 1;
    MeasureDesign(drawer_, design.stitch_file, info_, error);
    if (error != 0) return;
    stitch_count_ = info_.StitchCount;
    if (request.only_block > 0) {
      // The chosen block's stitches: the blocks follow each other in sewing order.
      DesignInfo figures;
      const std::vector<ThreadBlock> blocks = ReadThreadSequence(design, figures, error);
      if (request.only_block > static_cast<int>(blocks.size())) error = 1;
      if (error != 0) return;
      for (int i = 0; i < request.only_block - 1; ++i) block_first_ += blocks[static_cast<std::size_t>(i)].stitches;
      block_end_ = block_first_ + blocks[static_cast<std::size_t>(request.only_block - 1)].stitches;
    }
    image_.width = request.width;
    image_.height = request.height;
    const std::size_t pixels = static_cast<std::size_t>(request.width) * request.height;
    image_.pixels.resize(pixels * RgbaImage::kBytesPerPixel);
    const RgbaColor bg = request.background;
    const std::uint8_t background[RgbaImage::kBytesPerPixel] = {bg.red, bg.green, bg.blue, bg.alpha};
    std::uint32_t packed;
    std::memcpy(&packed, background, sizeof packed);
    // The new picture's bytes are zeros: the transparent background as is.
    for (std::size_t i = 0; i < pixels && packed != 0; ++i) {
      std::memcpy(image_.pixels.data() + i * RgbaImage::kBytesPerPixel, &packed, sizeof packed);
    }
    changed_ = PixelRect{0, 0, request.width, request.height};

    // The region fitted into the picture, no finer than the finest scale.
    const ViewRegion& r = request.region;
    const double span_x = r.right - r.left;
    const double span_y = r.bottom - r.top;
    const double inf = std::numeric_limits<double>::infinity();
    const double fit_x = span_x > 0 ? request.width / span_x : inf;
    const double fit_y = span_y > 0 ? request.height / span_y : inf;
    const double scale = std::min({fit_x, fit_y, kMaxViewPixelsPerMm / kUnitsPerMm});
    const double thread_pixels = request.thread_width_mm * kUnitsPerMm * scale;
    if (thread_pixels <= kThinThreadPixels) {
      StartThin(span_x, span_y, scale);
    } else {
      const double origin_x = request.width / 2.0 - (r.left + r.right) / 2.0 * scale;
      const double origin_y = request.height / 2.0 - (r.top + r.bottom) / 2.0 * scale;
      wide_scale_ = WideScale{scale, origin_x, origin_y, thread_pixels / 2.0};
      drawer_.PrepareColors();
    }
    drawer_.StartPass(true);
  }

  std::int64_t position() const { return position_; }
  std::int64_t stitch_count() const { return stitch_count_; }
  RgbaImage& image() { return image_; }
  const RgbaImage& image() const { return image_; }

  // Draws the next stitch: the records up to the next one counted. In the
  // thin mode the picture follows only when `reduce` (the player), since
  // RenderView reduces the whole canvas once at the end.
  bool Step(bool reduce) {
    if (wide_scale_ && !wide_) {
      const WideScale& w = *wide_scale_;
      wide_.emplace(image_, w.scale, w.origin_x, w.origin_y, w.radius, request_.look);
      drawer_.SetSink(&*wide_);
    }
    if (request_.only_block > 0) {
      drawer_.SetChosen(Chosen(position_));
      if (wide_) wide_->SetFaded(!Chosen(position_));
    }
    if (!NextStitch(drawer_, cursor_, info_)) return false;
    ++position_;
    if (reduce && thin_) ReduceTouched();
    return true;
  }

  bool wide() const { return wide_scale_.has_value(); }

  // The first `upto` stitches of a wide-thread view at once, in bands of
  // rows drawn side by side. The records are walked once, a chunk of
  // stitches at a time; each band draws the chunk's stitches that reach its
  // rows in sewing order, so the picture is the one Step draws.
  void DrawBands(std::int64_t upto) {
    const WideScale& w = *wide_scale_;
    const int bands = (image_.height + kBandRows - 1) / kBandRows;
    std::vector<WideThread> painters;
    painters.reserve(static_cast<std::size_t>(bands));
    for (int band = 0; band < bands; ++band) {
      painters.emplace_back(image_, w.scale, w.origin_x, w.origin_y, w.radius, request_.look, band * kBandRows,
                            std::min((band + 1) * kBandRows, image_.height));
    }
    // Rows a stitch can reach beyond its ends' rows, with a row to spare.
    const double reach = WideThread::Reach(w.radius, request_.look) + 1;
    StitchCollector collect;
    drawer_.SetSink(&collect);
    std::vector<std::vector<std::uint32_t>> in_band(static_cast<std::size_t>(bands));
    bool more = position_ < upto;
    while (more) {
      collect.stitches.clear();
      for (auto& list : in_band) list.clear();
      while (collect.stitches.size() < kChunkStitches) {
        if (position_ >= upto) {
          more = false;
          break;
        }
        collect.faded = request_.only_block > 0 && !Chosen(position_);
        if (!NextStitch(drawer_, cursor_, info_)) {
          more = false;
          break;
        }
        ++position_;
      }
      for (std::size_t i = 0; i < collect.stitches.size(); ++i) {
        const CollectedStitch& c = collect.stitches[i];
        const double y0 = w.origin_y + c.y0 * w.scale;
        const double y1 = w.origin_y + c.y1 * w.scale;
        const double top = std::max(std::min(y0, y1) - reach, 0.0);
        const double bottom = std::min(std::max(y0, y1) + reach, image_.height - 1.0);
        if (!(top <= bottom)) continue;
        const int last = static_cast<int>(bottom) / kBandRows;
        for (int band = static_cast<int>(top) / kBandRows; band <= last; ++band) {
          in_band[static_cast<std::size_t>(band)].push_back(static_cast<std::uint32_t>(i));
        }
      }
      OnBands(bands, [&](int band) {
        WideThread& painter = painters[static_cast<std::size_t>(band)];
        for (const std::uint32_t i : in_band[static_cast<std::size_t>(band)]) {
          const CollectedStitch& c = collect.stitches[i];
          painter.SetFaded(c.faded);
          painter.Stitch(c.x0, c.y0, c.x1, c.y1, c.color);
        }
      });
    }
    drawer_.SetSink(nullptr);
  }

  void Finish() {
    if (!thin_) return;
    for (int ty = 0; ty < image_.height; ++ty) {
      for (int tx = 0; tx < image_.width; ++tx) ReducePixel(tx, ty);
    }
  }

  PixelRect TakeChanged() {
    if (wide_) Union(changed_, wide_->TakeChanged());
    return std::exchange(changed_, PixelRect{});
  }

 private:
  std::span<const std::uint8_t> Records() const { return StitchRecordBytes(design_.stitch_file); }

  bool Chosen(std::int64_t position) const { return position >= block_first_ && position < block_end_; }

  // Runs `draw` for each band, on up to kMostBandThreads threads.
  template <typename Draw>
  static void OnBands(int bands, const Draw& draw) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostBandThreads);
    std::atomic<int> next{0};
    auto work = [&] {
      for (int band = next++; band < bands; band = next++) draw(band);
    };
    const int helpers = std::min(static_cast<int>(threads), bands) - 1;
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(std::max(helpers, 0)));
    std::vector<std::thread> running;
    for (int i = 0; i < helpers; ++i) {
      running.emplace_back([&work, &failed, i] {
        try {
          work();
        } catch (...) {
          failed[static_cast<std::size_t>(i)] = std::current_exception();
        }
      });
    }
    std::exception_ptr mine;
    try {
      work();
    } catch (...) {
      mine = std::current_exception();
      next = bands;  // the helpers stop at their next band
    }
    for (std::thread& t : running) t.join();
    if (mine) std::rethrow_exception(mine);
    for (const std::exception_ptr& e : failed) {
      if (e) std::rethrow_exception(e);
    }
  }

  // The thumbnail's drawing: the picture `factor` times larger on a canvas
  // of one-pixel lines, reduced by whole blocks. With the whole design as
  // the region and the thumbnail's size, every figure below is the one
  // RenderThumbnail computes, so the pictures are the same.
  void StartThin(double span_x, double span_y, double scale) {
    thin_ = true;
    const int side = std::max(request_.width, request_.height);
    // The region's longer span as the thumbnail takes it, when the picture
    // has the region's aspect (within the rounding of its shorter side);
    // otherwise what the picture's longer side spans at this scale.
    const double along = side / std::max(span_x, span_y);
    const bool same_aspect = (span_x <= 0 || along <= (request_.width + 0.5) / span_x) &&
                             (span_y <= 0 || along <= (request_.height + 0.5) / span_y);
    const double span_long = same_aspect ? std::max(span_x, span_y) : side / scale;
    const double calibrated = span_long / 10.0 * (200.0 / kThumbnailCalibration);
    const int most = std::max(1, kMaxThumbnailCanvasSide / side);
    factor_ = std::clamp(static_cast<int>(std::min(std::ceil(calibrated / side), static_cast<double>(most))), 1, most);
    canvas_width_ = request_.width * factor_;
    const int canvas_height = request_.height * factor_;
    const std::size_t canvas_pixels = static_cast<std::size_t>(canvas_width_) * canvas_height;
    canvas_.assign(canvas_pixels, canvas::kNothingDrawn);
    block_sums_.assign(static_cast<std::size_t>(request_.width) * request_.height, canvas::BlockSum{});
    drawer_.SetCanvas(canvas_, canvas_width_, canvas_height);
    drawer_.SetBlockSums(block_sums_, factor_);
    if (request_.only_block > 0) {
      chosen_mask_.assign(canvas_pixels, 0);
      chosen_sums_.assign(block_sums_.size(), canvas::BlockSum{});
      drawer_.SetChosenSums(chosen_mask_, chosen_sums_);
    }
    const double per_mm = 10.0 * (std::max(canvas_width_, canvas_height) - 1) / span_long;
    const ViewRegion& r = request_.region;
    drawer_.PrepareSecondPass(canvas::Rect{0, 0, canvas_width_ - 1, canvas_height - 1}, per_mm, per_mm,
                              canvas::Region{r.left, r.top, r.right, r.bottom});
  }

  void ReducePixel(int tx, int ty) {
    std::uint8_t thread[RgbaImage::kBytesPerPixel];
    const std::size_t at = static_cast<std::size_t>(ty) * image_.width + tx;
    const int sewn = chosen_sums_.empty() ? canvas::ReduceBlockSum(block_sums_[at], factor_, thread)
                                          : ReduceFaded(block_sums_[at], chosen_sums_[at], thread);
    std::uint8_t* p = image_.pixels.data() + (static_cast<std::size_t>(ty) * image_.width + tx) * RgbaImage::kBytesPerPixel;
    const RgbaColor bg = request_.background;
    if (sewn > 0 && bg.alpha == 0) {
      // Over nothing the picture is the thumbnail's, byte for byte (even the
      // colour of a sliver too thin to reach one level of alpha).
      std::copy_n(thread, RgbaImage::kBytesPerPixel, p);
      return;
    }
    p[0] = bg.red;
    p[1] = bg.green;
    p[2] = bg.blue;
    p[3] = bg.alpha;
    Over(p, thread[0], thread[1], thread[2], thread[3]);
  }

  // As canvas::ReduceBlockSum, the pixels not drawn by the chosen block
  // weighing kFadedOpacity / 255 of those that are: a block wholly of the
  // chosen block's pixels reduces to the very bytes it does without.
  int ReduceFaded(const canvas::BlockSum& all, const canvas::BlockSum& chosen, std::uint8_t* p) const {
    if (all.count == 0) {
      p[0] = p[1] = p[2] = p[3] = 0;
      return 0;
    }
    auto weigh = [](std::uint32_t whole, std::uint32_t part) {
      return std::int64_t{part} * kOpaque + (std::int64_t{whole} - part) * kFadedOpacity;
    };
    const std::int64_t weight = weigh(all.count, chosen.count);
    p[0] = static_cast<std::uint8_t>(RoundDivHalfEven(weigh(all.red, chosen.red), weight));
    p[1] = static_cast<std::uint8_t>(RoundDivHalfEven(weigh(all.green, chosen.green), weight));
    p[2] = static_cast<std::uint8_t>(RoundDivHalfEven(weigh(all.blue, chosen.blue), weight));
    p[3] = static_cast<std::uint8_t>(RoundDivHalfEven(weight, std::int64_t{factor_} * factor_));
    return static_cast<int>(all.count);
  }

  void ReduceTouched() {
    const canvas::TouchedRect t = drawer_.TakeTouched();
    if (t.right < t.left) return;
    const int left = std::max(t.left, 0) / factor_;
    const int top = std::max(t.top, 0) / factor_;
    const int right = std::min(t.right / factor_, image_.width - 1);
    const int bottom = std::min(t.bottom / factor_, image_.height - 1);
    if (t.right < 0 || t.bottom < 0 || left > right || top > bottom) return;
    for (int ty = top; ty <= bottom; ++ty) {
      for (int tx = left; tx <= right; ++tx) ReducePixel(tx, ty);
    }
    Union(changed_, PixelRect{left, top, right + 1, bottom + 1});
  }

  const StitchDesign& design_;
  ViewRequest request_;
  DesignInfo info_;
  CanvasDrawer drawer_;
  RecordCursor cursor_;
  RgbaImage image_;
  std::int64_t stitch_count_ = 0;
  std::int64_t position_ = 0;
  PixelRect changed_;
  bool thin_ = false;
  int factor_ = 1;
  int canvas_width_ = 0;
  std::vector<std::uint8_t> canvas_;  // thread slots, as the thumbnail's
  std::vector<canvas::BlockSum> block_sums_;
  // With only_block: the chosen block's stitches [block_first_, block_end_)
  // and, in the thin mode, its share of the canvas.
  std::int64_t block_first_ = 0;
  std::int64_t block_end_ = 0;
  std::vector<std::uint8_t> chosen_mask_;
  std::vector<canvas::BlockSum> chosen_sums_;
  // Wide threads: pixels a design unit, where the design's origin falls and
  // half the thread's width in pixels.
  struct WideScale {
    double scale;
    double origin_x;
    double origin_y;
    double radius;
  };
  std::optional<WideScale> wide_scale_;
  std::optional<WideThread> wide_;  // the player's, made at its first step
};

}  // namespace

ViewRegion WholeDesignRegion(const DesignInfo& info) {
  return ViewRegion{static_cast<double>(info.MinX), static_cast<double>(info.MinY), static_cast<double>(info.MaxX),
                    static_cast<double>(info.MaxY)};
}

std::vector<ThreadBlock> ReadThreadSequence(const StitchDesign& design, DesignInfo& info, ErrorFlag& error) {
  CanvasDrawer drawer(design.colors, info);
  MeasureDesign(drawer, design.stitch_file, info, error);
  if (error != 0) return {};
  drawer.PrepareColors();
  canvas::RunPass(drawer, StitchRecordBytes(design.stitch_file), true);
  drawer.FinishFigures();
  std::vector<ThreadBlock> blocks = info.Blocks;
  for (ThreadBlock& block : blocks) block.name = design.names[static_cast<std::size_t>(block.slot - 1)];
  return blocks;
}

void RenderView(const StitchDesign& design, const ViewRequest& request, RgbaImage& image, ErrorFlag& error) {
  if (error != 0) return;
  ViewDrawing drawing(design, request, error);
  if (error != 0) return;
  if (drawing.wide()) {
    drawing.DrawBands(request.upto);
  } else {
    while (drawing.position() < request.upto && drawing.Step(false)) {
    }
    drawing.Finish();
  }
  image = std::move(drawing.image());
}

struct StitchPlayer::State {
  std::shared_ptr<const StitchDesign> design;
  ViewRequest request;
  std::unique_ptr<ViewDrawing> drawing;
  PixelRect changed;
};

StitchPlayer::StitchPlayer(std::shared_ptr<const StitchDesign> design, const ViewRequest& request,
                           ErrorFlag& error) {
  if (error != 0 || design == nullptr) {
    error = 1;
    return;
  }
  auto state = std::make_unique<State>();
  state->design = std::move(design);
  state->request = request;
  state->drawing = std::make_unique<ViewDrawing>(*state->design, request, error);
  if (error != 0) return;
  state_ = std::move(state);
}

StitchPlayer::~StitchPlayer() = default;
StitchPlayer::StitchPlayer(StitchPlayer&&) noexcept = default;
StitchPlayer& StitchPlayer::operator=(StitchPlayer&&) noexcept = default;

bool StitchPlayer::Valid() const { return state_ != nullptr; }
std::int64_t StitchPlayer::Position() const { return state_ ? state_->drawing->position() : 0; }
std::int64_t StitchPlayer::StitchCount() const { return state_ ? state_->drawing->stitch_count() : 0; }

bool StitchPlayer::Step() { return state_ != nullptr && state_->drawing->Step(true); }

void StitchPlayer::SeekTo(std::int64_t n) {
  if (!state_) return;
  n = std::clamp<std::int64_t>(n, 0, StitchCount());
  if (n < Position()) {
    // Backwards: the picture cannot be unsewn, so it starts again.
    ErrorFlag error = 0;
    auto fresh = std::make_unique<ViewDrawing>(*state_->design, state_->request, error);
    if (error != 0) return;
    state_->drawing = std::move(fresh);
  }
  while (Position() < n && state_->drawing->Step(true)) {
  }
}

const RgbaImage& StitchPlayer::Image() const {
  static const RgbaImage kNoPicture;
  return state_ ? state_->drawing->image() : kNoPicture;
}

PixelRect StitchPlayer::TakeChanged() { return state_ ? state_->drawing->TakeChanged() : PixelRect{}; }

}  // namespace fenwix
