// The drawing state of the menu picture and the thumbnail, shared with the
// views: both passes over a stitch file's records (one measures the design
// and finds its colour mode, one draws and counts colours), the line drawer
// and the colour bookkeeping. Internal to the render layer.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "colors/threadcolors.h"
#include "platform/surface.h"
#include "render/designinfo.h"
#include "stitch/numeric.h"
#include "stitch/stitchfile.h"

namespace fenwix::canvas {

constexpr int kMargin = 4;              // pixels kept free around the design on the canvas
constexpr int kCanvasPadding = 10;      // pixels added to the design's calibrated size
constexpr int kBrightChannel = 230;     // a thread brighter than this on every channel is darkened
constexpr int kLastColorMinRecords = 10;  // fewer records after the last change: not a colour
constexpr Colorref kFrameShadow = MakeColor(127, 127, 127);

// A record that puts thread into the fabric: no jump, marker, colour
// change, needle-bank prefix or end.
constexpr bool Sews(std::uint8_t k) {
  return !IsJumpKind(k) && !IsMarkerKind(k) && !IsColorChangeKind(k) && k != kind::kNeedleBank && k != kind::kEnd;
}

struct Rect {
  int left;
  int top;
  int right;
  int bottom;
};

// Receives the stitches of the second pass instead of the canvas: the line
// from (x0, y0) to (x1, y1), design units relative to the start (Y down), in
// the colour drawn.
class StitchSink {
 public:
  virtual void Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) = 0;

 protected:
  ~StitchSink() = default;
};

// A rectangle of the design in design units.
struct Region {
  double left;
  double top;
  double right;
  double bottom;
};

// What a canvas pixel holds: nothing drawn, or the thread slot drawn last.
constexpr std::uint8_t kNothingDrawn = 0;
// Indexed by what a canvas pixel holds: each slot's drawn colour.
using SlotPalette = std::array<Colorref, kThreadSlots + 1>;
static_assert(kThreadSlots <= 255, "a thread slot fits a canvas byte");

// The colour a thread is drawn in: a thread brighter than kBrightChannel on
// every channel is darkened a tenth, or it would vanish on white.
inline Colorref DrawnColor(Colorref thread) {
  const int red = RedOf(thread);
  const int green = GreenOf(thread);
  const int blue = BlueOf(thread);
  if (red <= kBrightChannel || green <= kBrightChannel || blue <= kBrightChannel) return thread;
  auto darken = [](int c) { return static_cast<std::uint8_t>(RoundDivHalfEven(9 * c, 10)); };
  return MakeColor(darken(red), darken(green), darken(blue));
}

// The sewn pixels of one block of the canvas: their count and channel sums.
struct BlockSum {
  std::uint32_t blue = 0;
  std::uint32_t green = 0;
  std::uint32_t red = 0;
  std::uint32_t count = 0;
};

// A run of records sewn with one thread slot, in sewing order.
struct SlotRun {
  int slot;
  std::int64_t stitches;
  bool sews = false;  // a record that puts thread into the fabric, not only a trim or the end
};

// The pixels a line may have written, inclusive; empty when right < left.
struct TouchedRect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
};

// The drawing state of one picture: both passes over the records, the line
// drawer and the colour bookkeeping.
class CanvasDrawer {
 public:
  CanvasDrawer(const ThreadColorTable& colors, DesignInfo& info) : colors_(colors), info_(info) {}

  // The canvas (one byte a pixel, all kNothingDrawn) is known only once the
  // first pass has measured the design.
  void SetCanvas(std::span<std::uint8_t> canvas, int width, int height) {
    canvas_ = canvas;
    width_ = width;
    height_ = height;
  }
  // What the canvas's bytes stand for, once drawn: palette[slot] is the
  // colour drawn for that slot (entries of slots never drawn are unset).
  const SlotPalette& palette() const { return palette_; }
  // Also keeps the sums of the drawn pixels of every factor x factor block
  // (the canvas a whole number of blocks each way), so a reduced pixel costs
  // the same whatever the factor.
  void SetBlockSums(std::span<BlockSum> sums, int factor) {
    block_sums_ = sums;
    block_factor_ = factor;
  }
  // With block sums: also the sums of the pixels on top that were drawn
  // while SetChosen(true), in `sums` (as the block sums), and which pixels
  // those are in `mask` (one byte a canvas pixel, all 0).
  void SetChosenSums(std::span<std::uint8_t> mask, std::span<BlockSum> sums) {
    chosen_mask_ = mask;
    chosen_sums_ = sums;
  }
  void SetChosen(bool chosen) { chosen_ = chosen; }

  void StartPass(bool second) {
    second_pass_ = second;
    previous_kind_ = kind::kStitch;
    end_seen_ = false;
  }
  void EndPass() { drawn_slot_ = 0; }
  bool end_seen() const { return end_seen_; }

  // Draws into a sink instead of the canvas (the views' wide threads).
  void SetSink(StitchSink* sink) { sink_ = sink; }

  // Between the passes: chooses the colour mode, the scales and the centring
  // of the design's extent. Returns false (nothing to draw) when the design
  // has no extent.
  bool PrepareSecondPass(const Rect& rect, double scale_x, double scale_y) {
    return PrepareSecondPass(rect, scale_x, scale_y,
                             Region{static_cast<double>(info_.MinX), static_cast<double>(info_.MinY),
                                    static_cast<double>(info_.MaxX), static_cast<double>(info_.MaxY)});
  }
  // The same, centring `region` (design units) in the rectangle instead.
  bool PrepareSecondPass(const Rect& rect, double scale_x, double scale_y, const Region& region) {
    if (!PrepareColors()) return false;
    const double span_x = region.right - region.left;
    const double span_y = region.bottom - region.top;
    sx_ = static_cast<float>(scale_x / 10.0);
    sy_ = static_cast<float>(scale_y / 10.0);
    if (span_x > 0) sx_ = static_cast<float>(static_cast<double>(rect.right - rect.left) / span_x);
    if (span_y > 0) sy_ = static_cast<float>(static_cast<double>(rect.bottom - rect.top) / span_y);
    if (static_cast<double>(sy_) * scale_x / scale_y > sx_) {
      sy_ = static_cast<float>(static_cast<double>(sx_) * scale_y / scale_x);
    } else {
      sx_ = static_cast<float>(static_cast<double>(sy_) * scale_x / scale_y);
    }
    const double sx = sx_;
    const double sy = sy_;
    x_ = static_cast<std::int32_t>(
        RoundHalfEven(rect.left / sx + ((rect.right - rect.left) / sx - (region.right + region.left)) / 2.0));
    y_ = static_cast<std::int32_t>(
        RoundHalfEven(rect.top / sy + ((rect.bottom - rect.top) / sy - (region.bottom + region.top)) / 2.0));
    px_ = PixelX(x_);
    py_ = PixelY(y_);
    return true;
  }
  // The colour mode alone, the walk starting at the design's origin (for a
  // sink). Returns false when the design has no extent.
  bool PrepareColors() {
    // Numbered mode only when every change is numbered: a plain change in
    // the mix would otherwise be lost.
    if (selected_number_ == 0 || plain_change_seen_) {
      numbered_ = false;
      selected_number_ = 1;
      thread_changes_ = 1;
    } else {
      numbered_ = true;
      thread_changes_ = 0;
    }
    advance_count_ = 0;
    info_.StitchCount = 0;
    current_slot_ = selected_number_;
    used_.fill(false);
    record_counts_.fill(0);
    used_[current_slot_ - 1] = true;
    runs_.assign(1, SlotRun{current_slot_, 0});
    x_ = y_ = 0;
    px_ = py_ = 0;
    return info_.MaxX != info_.MinX || info_.MaxY != info_.MinY;
  }

  // The pixels the lines drawn since the last call may have written; resets.
  TouchedRect TakeTouched() { return std::exchange(touched_, TouchedRect{}); }

  void DrawStitchRecord(const StitchRecord& r) {
    const std::uint8_t k = r.Kind();
    ++info_.StitchCount;
    last_x_ = x_;
    last_y_ = y_;
    x_ += r.Dx();
    y_ -= r.Dy();  // the picture's Y grows downwards
    if (!second_pass_) {
      Measure(k);
    } else {
      Draw(k);
      CountColors(k);
    }
    previous_kind_ = k;
    if (k == kind::kNeedleBank) --info_.StitchCount;
  }

  // The colour figures, computed after the passes whatever the outcome.
  void FinishFigures() {
    int used_count = advance_count_ + 1;
    if (numbered_) used_count = static_cast<int>(std::count(used_.begin(), used_.end(), true));
    if (record_counts_[current_slot_ - 1] < kLastColorMinRecords && used_count > 1) {
      used_[current_slot_ - 1] = false;
      --used_count;
      if (thread_changes_ > 0) --thread_changes_;
    }
    if (thread_changes_ == 0) thread_changes_ = 1;

    // Only the first used_count used slots take part, as the menu has always counted.
    std::vector<Colorref> used_colors;
    for (int slot = 0; slot < kThreadSlots && static_cast<int>(used_colors.size()) < used_count; ++slot) {
      if (used_[slot]) used_colors.push_back(colors_[slot]);
    }
    int repeats = 0;
    for (std::size_t i = 0; i < used_colors.size(); ++i) {
      if (std::find(used_colors.begin() + static_cast<std::ptrdiff_t>(i) + 1, used_colors.end(),
                    used_colors[i]) != used_colors.end()) {
        ++repeats;
      }
    }
    info_.ThreadChanges = static_cast<std::uint16_t>(std::min(thread_changes_, 0xFFFF));
    info_.DistinctColors = static_cast<std::uint16_t>(std::clamp(used_count - repeats, 0, 0xFFFF));
    info_.UsedColors = std::move(used_colors);
    FinishBlocks();
  }

 private:
  // The thread sequence from the runs of the second pass: every colour that
  // sews is a block, however short, since the machine is threaded by it. A
  // run that only trims or ends sews no thread: its records count in the
  // block before (or the first, when nothing was sewn before it).
  void FinishBlocks() {
    info_.Blocks.clear();
    std::int64_t carried = 0;
    for (const SlotRun& run : runs_) {
      if (!run.sews) {
        if (info_.Blocks.empty()) carried += run.stitches; else info_.Blocks.back().stitches += run.stitches;
        continue;
      }
      const Colorref color = colors_[run.slot - 1];
      if (!info_.Blocks.empty() && info_.Blocks.back().color == color) {
        info_.Blocks.back().stitches += run.stitches;
      } else {
        info_.Blocks.push_back(ThreadBlock{color, run.slot, run.stitches + std::exchange(carried, 0), {}});
      }
    }
    if (carried > 0) {
      // Nothing sewn at all: one block of the first thread keeps the sum.
      const int slot = runs_.front().slot;
      info_.Blocks.push_back(ThreadBlock{colors_[slot - 1], slot, carried, {}});
    }
  }

  void Measure(std::uint8_t k) {
    if (x_ > info_.MaxX) info_.MaxX = x_; else if (x_ < info_.MinX) info_.MinX = x_;
    if (y_ > info_.MaxY) info_.MaxY = y_; else if (y_ < info_.MinY) info_.MinY = y_;
    const bool after_bank = previous_kind_ == kind::kNeedleBank;
    if (k == kind::kColorChange) {
      if (after_bank) selected_number_ = 10; else plain_change_seen_ = true;
    } else if (k > kind::kColorChange && k <= kind::kLastNumberedChange) {
      selected_number_ = (k - kind::kColorChange) + (after_bank ? 10 : 0);
    } else if (k == kind::kEnd) {
      end_seen_ = true;
    }
  }

  void Draw(std::uint8_t k) {
    const bool pen_up = IsJumpKind(k) || IsJumpKind(previous_kind_);
    if (current_slot_ != drawn_slot_) {
      drawn_slot_ = current_slot_;
      drawn_color_ = DrawnColor(colors_[drawn_slot_ - 1]);
      palette_[static_cast<std::size_t>(drawn_slot_)] = drawn_color_;
    }
    if (sink_ != nullptr) {
      if (!pen_up) sink_->Stitch(last_x_, last_y_, x_, y_, drawn_color_);
      return;
    }
    const int nx = PixelX(x_);
    const int ny = PixelY(y_);
    if (!pen_up) {
      if (!block_sums_.empty()) Touch(nx, ny);
      DrawLine(nx, ny);
    }
    px_ = nx;
    py_ = ny;
  }

  // Integer stepping from (px, py) towards (nx, ny): the start pixel is
  // written, the end pixel is not. Points off the canvas are clipped.
  void DrawLine(int nx, int ny) {
    const int px = px_;
    const int py = py_;
    // A line wholly beside the canvas writes nothing: not stepped through,
    // so a view deep inside a large design costs what it shows.
    if (std::max(px, nx) < 0 || std::min(px, nx) >= width_ || std::max(py, ny) < 0 ||
        std::min(py, ny) >= height_) {
      return;
    }
    // Every pixel of a line lies within its ends' box: with both ends on
    // the canvas, nothing needs clipping.
    const bool inside = std::min(px, nx) >= 0 && std::max(px, nx) < width_ && std::min(py, ny) >= 0 &&
                        std::max(py, ny) < height_;
    if (inside && block_sums_.empty()) {
      DrawInside(px, py, nx, ny);
    } else if (inside) {
      Step(px, py, nx, ny, [this](int x, int y) { PlotSummed(x, y); });
    } else {
      Step(px, py, nx, ny, [this](int x, int y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        if (block_sums_.empty()) {
          canvas_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(drawn_slot_);
        } else {
          PlotSummed(x, y);
        }
      });
    }
  }

  // The stepping itself: `plot` gets every pixel the line writes.
  template <typename Plot>
  static void Step(int px, int py, int nx, int ny, Plot plot) {
    const int ax = std::abs(nx - px);
    const int ay = std::abs(ny - py);
    const int step_x = nx < px ? -1 : 1;
    const int step_y = ny < py ? -1 : 1;
    if (ax > ay) {
      int e = ax / 2;
      for (int i = 0; i < ax; ++i) {
        e += ay;
        plot(px, py);
        if (e >= ax) {
          e -= ax;
          py += step_y;
        }
        px += step_x;
      }
    } else {
      int e = ay / 2;
      for (int i = 0; i < ay; ++i) {
        e += ax;
        plot(px, py);
        if (e >= ay) {
          e -= ay;
          px += step_x;
        }
        py += step_y;
      }
    }
  }

  // The same stepping over the canvas's bytes, for a line on the canvas.
  void DrawInside(int px, int py, int nx, int ny) {
    const std::uint8_t slot = static_cast<std::uint8_t>(drawn_slot_);
    std::uint8_t* p = canvas_.data() + static_cast<std::ptrdiff_t>(py) * width_ + px;
    const int ax = std::abs(nx - px);
    const int ay = std::abs(ny - py);
    const std::ptrdiff_t step_x = nx < px ? -1 : 1;
    const std::ptrdiff_t step_y = ny < py ? -static_cast<std::ptrdiff_t>(width_) : width_;
    const bool across = ax > ay;
    const int major = across ? ax : ay;
    const int minor = across ? ay : ax;
    const std::ptrdiff_t major_step = across ? step_x : step_y;
    const std::ptrdiff_t minor_step = across ? step_y : step_x;
    int e = major / 2;
    for (int i = 0; i < major; ++i) {
      e += minor;
      *p = slot;
      if (e >= major) {
        e -= major;
        p += minor_step;
      }
      p += major_step;
    }
  }

  void Touch(int nx, int ny) {
    const int left = std::min(px_, nx);
    const int right = std::max(px_, nx);
    const int top = std::min(py_, ny);
    const int bottom = std::max(py_, ny);
    if (touched_.right < touched_.left) {
      touched_ = TouchedRect{left, top, right, bottom};
    } else {
      touched_ = TouchedRect{std::min(touched_.left, left), std::min(touched_.top, top),
                             std::max(touched_.right, right), std::max(touched_.bottom, bottom)};
    }
  }

  void PlotSummed(int x, int y) {
    const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
    std::uint8_t& pixel = canvas_[at];
    const std::size_t block_at = static_cast<std::size_t>(y / block_factor_) * (width_ / block_factor_) +
                                 static_cast<std::size_t>(x / block_factor_);
    BlockSum& block = block_sums_[block_at];
    if (pixel != kNothingDrawn) {
      Take(block, palette_[pixel]);
    } else {
      ++block.count;
    }
    Put(block, drawn_color_);
    if (!chosen_sums_.empty()) {
      BlockSum& chosen = chosen_sums_[block_at];
      if (chosen_mask_[at] != 0) {
        Take(chosen, palette_[pixel]);
        --chosen.count;
      }
      if (chosen_) {
        Put(chosen, drawn_color_);
        ++chosen.count;
      }
      chosen_mask_[at] = chosen_ ? 1 : 0;
    }
    pixel = static_cast<std::uint8_t>(drawn_slot_);
  }

  static void Take(BlockSum& sum, Colorref color) {
    sum.blue -= BlueOf(color);
    sum.green -= GreenOf(color);
    sum.red -= RedOf(color);
  }
  static void Put(BlockSum& sum, Colorref color) {
    sum.blue += BlueOf(color);
    sum.green += GreenOf(color);
    sum.red += RedOf(color);
  }

  void CountColors(std::uint8_t k) {
    const bool after_bank = previous_kind_ == kind::kNeedleBank;
    bool numbered_change = false;
    bool advance = false;
    if (k == kind::kColorChange) {
      if (numbered_ && after_bank) {
        current_slot_ = 10;
        numbered_change = true;
      } else {
        advance = true;
      }
    } else if (k > kind::kColorChange && k <= kind::kLastNumberedChange) {
      if (numbered_) {
        current_slot_ = (k - kind::kColorChange) + (after_bank ? 10 : 0);
        numbered_change = true;
      } else {
        advance = true;
      }
    } else if (k == kind::kEnd) {
      end_seen_ = true;
    }
    if (numbered_change) Select(current_slot_);
    if (advance) {
      if (!numbered_) Select(current_slot_ % kThreadSlots + 1);
      ++advance_count_;
    }
    ++record_counts_[current_slot_ - 1];
    if ((numbered_change || advance) && colors_[current_slot_ - 1] != colors_[runs_.back().slot - 1] &&
        runs_.size() < kMaxThreadBlocks) {
      runs_.push_back(SlotRun{current_slot_, 0});
    }
    if (k != kind::kNeedleBank) ++runs_.back().stitches;
    // As the picture draws it: the stitch after a jump only moves the needle.
    if (Sews(k) && !IsJumpKind(previous_kind_)) runs_.back().sews = true;
  }

  void Select(int slot) {
    current_slot_ = slot;
    used_[slot - 1] = true;
    if (colors_[slot - 1] != colors_[drawn_slot_ - 1]) ++thread_changes_;
  }

  int PixelX(std::int32_t x) const { return static_cast<int>(RoundHalfEven(static_cast<double>(x) * sx_)); }
  int PixelY(std::int32_t y) const { return static_cast<int>(RoundHalfEven(static_cast<double>(y) * sy_)); }

  StitchSink* sink_ = nullptr;
  std::span<BlockSum> block_sums_;
  int block_factor_ = 1;
  std::span<std::uint8_t> chosen_mask_;
  std::span<BlockSum> chosen_sums_;
  bool chosen_ = true;
  std::vector<SlotRun> runs_;
  TouchedRect touched_;
  std::int32_t last_x_ = 0;
  std::int32_t last_y_ = 0;
  std::span<std::uint8_t> canvas_;
  SlotPalette palette_{};
  int width_ = 0;
  int height_ = 0;
  const ThreadColorTable& colors_;
  DesignInfo& info_;

  bool second_pass_ = false;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  int px_ = 0;
  int py_ = 0;
  float sx_ = 0;
  float sy_ = 0;
  std::uint8_t previous_kind_ = kind::kStitch;
  bool end_seen_ = false;
  int current_slot_ = 1;
  int drawn_slot_ = 0;
  Colorref drawn_color_ = 0;
  bool numbered_ = false;
  bool plain_change_seen_ = false;
  int selected_number_ = 0;
  int advance_count_ = 0;
  int thread_changes_ = 0;
  std::array<bool, kThreadSlots> used_{};
  std::array<std::int32_t, kThreadSlots> record_counts_{};
};

// One picture pixel of a block-reduced canvas (RGBA, straight alpha) from the
// block's drawn pixels: their colours averaged, alpha the share of the block
// that is drawn; transparent black where nothing is. Returns the drawn count.
inline int ReduceBlockSum(const BlockSum& block, int factor, std::uint8_t* p) {
  if (block.count == 0) {
    p[0] = p[1] = p[2] = p[3] = 0;
    return 0;
  }
  const auto count = static_cast<std::int64_t>(block.count);
  p[0] = static_cast<std::uint8_t>(RoundDivHalfEven(block.red, count));
  p[1] = static_cast<std::uint8_t>(RoundDivHalfEven(block.green, count));
  p[2] = static_cast<std::uint8_t>(RoundDivHalfEven(block.blue, count));
  p[3] = static_cast<std::uint8_t>(RoundDivHalfEven(255 * count, std::int64_t{factor} * factor));
  return static_cast<int>(block.count);
}

// One pass over the records, up to and including the first end record (an
// end is supplied when the records stop without one).
inline void RunPass(CanvasDrawer& drawer, std::span<const std::uint8_t> records, bool second) {
  drawer.StartPass(second);
  for (std::size_t i = 0; i + 2 < records.size() && !drawer.end_seen(); i += kRecordSize) {
    drawer.DrawStitchRecord(StitchRecord{records[i], records[i + 1], records[i + 2]});
  }
  if (!drawer.end_seen()) drawer.DrawStitchRecord(StitchRecord{kEndFlags, 0, 0});
  drawer.EndPass();
}

// The first pass: the design's extent in info, and its spans across and down.
inline std::pair<std::int64_t, std::int64_t> MeasurePass(CanvasDrawer& drawer, std::span<const std::uint8_t> records,
                                                  DesignInfo& info) {
  info.MinX = info.MaxX = info.MinY = info.MaxY = 0;
  RunPass(drawer, records, false);
  return {static_cast<std::int64_t>(info.MaxX) - info.MinX, static_cast<std::int64_t>(info.MaxY) - info.MinY};
}


}  // namespace fenwix::canvas
