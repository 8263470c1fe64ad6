#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "stitch/numeric.h"

namespace fenwix {

namespace {

constexpr int kMargin = 4;              // pixels kept free around the design on the canvas
constexpr int kCanvasPadding = 10;      // pixels added to the design's calibrated size
constexpr int kBrightChannel = 230;     // a thread brighter than this on every channel is darkened
constexpr int kLastColorMinRecords = 10;  // fewer records after the last change: not a colour
constexpr Colorref kFrameShadow = MakeColor(127, 127, 127);

struct Rect {
  int left;
  int top;
  int right;
  int bottom;
};

// The drawing state of one DrawStitchCanvas call: both passes over the
// records, the line drawer and the colour bookkeeping.
class CanvasDrawer {
 public:
  CanvasDrawer(const ThreadColorTable& colors, DesignInfo& info) : colors_(colors), info_(info) {}

  // The canvas is known only once the first pass has measured the design.
  void SetCanvas(std::span<std::uint8_t> canvas, int width, int height) {
    canvas_ = canvas;
    width_ = width;
    height_ = height;
  }
  // Also marks every plotted pixel in `sewn` (one byte a canvas pixel).
  void SetSewnMask(std::span<std::uint8_t> sewn) { sewn_ = sewn; }

  void StartPass(bool second) {
    second_pass_ = second;
    previous_kind_ = kind::kStitch;
    end_seen_ = false;
  }
  void EndPass() { drawn_slot_ = 0; }
  bool end_seen() const { return end_seen_; }

  // Between the passes: chooses the colour mode, the scales and the centring.
  // Returns false (nothing to draw) when the design has no extent.
  bool PrepareSecondPass(const Rect& rect, double scale_x, double scale_y) {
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

    const std::int32_t span_x = info_.MaxX - info_.MinX;
    const std::int32_t span_y = info_.MaxY - info_.MinY;
    if (span_x == 0 && span_y == 0) return false;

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
        RoundHalfEven(rect.left / sx + ((rect.right - rect.left) / sx - (info_.MaxX + info_.MinX)) / 2.0));
    y_ = static_cast<std::int32_t>(
        RoundHalfEven(rect.top / sy + ((rect.bottom - rect.top) / sy - (info_.MaxY + info_.MinY)) / 2.0));
    px_ = PixelX(x_);
    py_ = PixelY(y_);
    return true;
  }

  void DrawStitchRecord(const StitchRecord& r) {
    const std::uint8_t k = r.Kind();
    ++info_.StitchCount;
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
  }

 private:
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
      drawn_color_ = colors_[drawn_slot_ - 1];
      const int red = RedOf(drawn_color_);
      const int green = GreenOf(drawn_color_);
      const int blue = BlueOf(drawn_color_);
      if (red > kBrightChannel && green > kBrightChannel && blue > kBrightChannel) {
        auto darken = [](int c) { return static_cast<std::uint8_t>(RoundDivHalfEven(9 * c, 10)); };
        drawn_color_ = MakeColor(darken(red), darken(green), darken(blue));
      }
    }
    const int nx = PixelX(x_);
    const int ny = PixelY(y_);
    if (!pen_up) DrawLine(nx, ny);
    px_ = nx;
    py_ = ny;
  }

  // Integer stepping from (px, py) towards (nx, ny): the start pixel is
  // written, the end pixel is not. Points off the canvas are clipped.
  void DrawLine(int nx, int ny) {
    int px = px_;
    int py = py_;
    const int ax = std::abs(nx - px);
    const int ay = std::abs(ny - py);
    const int step_x = nx < px ? -1 : 1;
    const int step_y = ny < py ? -1 : 1;
    if (ax > ay) {
      int e = ax / 2;
      for (int i = 0; i < ax; ++i) {
        e += ay;
        Plot(px, py);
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
        Plot(px, py);
        if (e >= ay) {
          e -= ay;
          px += step_x;
        }
        py += step_y;
      }
    }
  }

  void Plot(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
    if (!sewn_.empty()) sewn_[at] = 1;
    std::uint8_t* p = canvas_.data() + at * 3;
    p[0] = BlueOf(drawn_color_);
    p[1] = GreenOf(drawn_color_);
    p[2] = RedOf(drawn_color_);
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
  }

  void Select(int slot) {
    current_slot_ = slot;
    used_[slot - 1] = true;
    if (colors_[slot - 1] != colors_[drawn_slot_ - 1]) ++thread_changes_;
  }

  int PixelX(std::int32_t x) const { return static_cast<int>(RoundHalfEven(static_cast<double>(x) * sx_)); }
  int PixelY(std::int32_t y) const { return static_cast<int>(RoundHalfEven(static_cast<double>(y) * sy_)); }

  std::span<std::uint8_t> canvas_;
  std::span<std::uint8_t> sewn_;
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

// One pass over the records, up to and including the first end record (an
// end is supplied when the records stop without one).
void RunPass(CanvasDrawer& drawer, std::span<const std::uint8_t> records, bool second) {
  drawer.StartPass(second);
  for (std::size_t i = 0; i + 2 < records.size() && !drawer.end_seen(); i += kRecordSize) {
    drawer.DrawStitchRecord(StitchRecord{records[i], records[i + 1], records[i + 2]});
  }
  if (!drawer.end_seen()) drawer.DrawStitchRecord(StitchRecord{kEndFlags, 0, 0});
  drawer.EndPass();
}

// The first pass: the design's extent in info, and its spans across and down.
std::pair<std::int64_t, std::int64_t> MeasurePass(CanvasDrawer& drawer, std::span<const std::uint8_t> records,
                                                  DesignInfo& info) {
  info.MinX = info.MaxX = info.MinY = info.MaxY = 0;
  RunPass(drawer, records, false);
  return {static_cast<std::int64_t>(info.MaxX) - info.MinX, static_cast<std::int64_t>(info.MaxY) - info.MinY};
}

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// The sharpened value of every possible sum 22 * centre - 3 * (the four
// neighbours): round(sum / 10), halves to even, clamped to a byte.
constexpr int kSharpenLowest = -3 * 4 * 255;
constexpr int kSharpenHighest = 22 * 255;
constexpr std::array<std::uint8_t, kSharpenHighest - kSharpenLowest + 1> kSharpened = [] {
  std::array<std::uint8_t, kSharpenHighest - kSharpenLowest + 1> table{};
  for (int v = kSharpenLowest; v <= kSharpenHighest; ++v) {
    // 2.2 and 0.3 are not exact in binary; scaled by ten the halves stay exact.
    table[static_cast<std::size_t>(v - kSharpenLowest)] =
        static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundDivHalfEven(v, 10), 0, 255));
  }
  return table;
}();

void SharpenPixels(std::span<std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    // A missing neighbour at the border counts as the centre itself.
    const std::uint8_t* row = pixels.data() + y * stride;
    const std::uint8_t* up = y > 0 ? row - stride : row;
    const std::uint8_t* down = y + 1 < height ? row + stride : row;
    std::uint8_t* target = out.data() + y * stride;
    for (std::size_t at = 0; at < stride; ++at) {
      const int centre = row[at];
      const int left = at >= 3 ? row[at - 3] : centre;
      const int right = at + 3 < stride ? row[at + 3] : centre;
      const int sum = 22 * centre - 3 * (up[at] + down[at] + left + right);
      target[at] = kSharpened[static_cast<std::size_t>(sum - kSharpenLowest)];
    }
  }
  std::copy(out.begin(), out.end(), pixels.begin());
}

void CopyPixelsToBitmap(std::span<const std::uint8_t> pixels, Surface& bitmap, int width, int height,
                        bool framed) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  if (!framed) {
    bitmap.SetSize(width, height);
    for (int r = 0; r < height; ++r) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(r * row_bytes), row_bytes, bitmap.Row(r).begin());
    }
    return;
  }
  bitmap.SetSize(width + 2, height + 2);
  const int bw = bitmap.Width();
  const int bh = bitmap.Height();
  bitmap.SetPen(kFrameShadow);
  bitmap.MoveTo(0, bh - 2);
  bitmap.LineTo(0, 0);
  bitmap.LineTo(bw - 1, 0);
  bitmap.SetPen(kWhite);
  bitmap.MoveTo(0, bh - 1);
  bitmap.LineTo(bw - 1, bh - 1);
  bitmap.LineTo(bw - 1, -1);
  for (int r = 1; r <= bh - 2; ++r) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((r - 1) * row_bytes), row_bytes,
                bitmap.Row(r).begin() + 3);
  }
}

void RenderDesign(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors,
                  Colorref background, const RenderRequest& request, Surface& bitmap, DesignInfo& info,
                  ErrorFlag& error) {
  if (stitch_file.size() < kStitchHeaderSize) error = 1;
  if (request.out_width <= 0 || request.out_height <= 0 ||
      static_cast<std::uint64_t>(request.out_width) * static_cast<std::uint64_t>(request.out_height) >
          kMaxPreviewPixels ||
      !PositiveFinite(request.scale_x) || !PositiveFinite(request.scale_y)) {
    error = 1;
  }
  if (error != 0) return;

  // The first pass measures, the canvas is sized from that, the second draws.
  const std::span<const std::uint8_t> records = StitchRecordBytes(stitch_file);
  CanvasDrawer drawer(colors, info);
  const auto [span_x, span_y] = MeasurePass(drawer, records, info);
  if (span_x > kMaxCoordinate || span_y > kMaxCoordinate) error = 1;
  if (error != 0) return;

  double scale_x = request.scale_x;
  double scale_y = request.scale_y;
  double canvas_w = std::nearbyint(span_x / 10.0 * scale_x + kCanvasPadding);
  double canvas_h = std::nearbyint(span_y / 10.0 * scale_y + kCanvasPadding);
  if (canvas_w * canvas_h * 3 > static_cast<double>(kMaxCanvasBytes)) {
    // A calibration finer than the canvas can hold: the design is drawn as
    // fine as it can be, since the picture is a reduction of it anyway.
    const double shrink = std::sqrt(static_cast<double>(kMaxCanvasBytes) / (canvas_w * canvas_h * 3)) * 0.99;
    scale_x *= shrink;
    scale_y *= shrink;
    canvas_w = std::nearbyint(span_x / 10.0 * scale_x + kCanvasPadding);
    canvas_h = std::nearbyint(span_y / 10.0 * scale_y + kCanvasPadding);
  }
  if (!(canvas_w * canvas_h * 3 <= static_cast<double>(kMaxCanvasBytes)) || canvas_w < 1 || canvas_h < 1) {
    error = 1;
    return;
  }
  const int w = static_cast<int>(canvas_w);
  const int h = static_cast<int>(canvas_h);

  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(w) * h * 3, BlueOf(background));
  // A grey or white background (the usual case) is one byte value throughout.
  if (RedOf(background) != BlueOf(background) || GreenOf(background) != BlueOf(background)) {
    for (std::size_t i = 0; i < canvas.size(); i += 3) {
      canvas[i + 1] = GreenOf(background);
      canvas[i + 2] = RedOf(background);
    }
  }
  drawer.SetCanvas(canvas, w, h);
  if (drawer.PrepareSecondPass(Rect{kMargin, kMargin, w - kMargin, h - kMargin}, scale_x, scale_y)) {
    RunPass(drawer, records, true);
  } else {
    error = 1;
  }
  drawer.FinishFigures();
  // A failed drawing leaves the bitmap as it was.
  if (error != 0) return;

  // Reduce by area averaging; a small design keeps its size.
  const int out_w = request.out_width;
  const int out_h = request.out_height;
  float k = static_cast<float>(std::min(static_cast<double>(out_w - 1) / w, static_cast<double>(out_h - 1) / h));
  if (k > 1) k = 1;
  const int kw = static_cast<int>(RoundHalfEven(w * static_cast<double>(k)));
  const int kh = static_cast<int>(RoundHalfEven(h * static_cast<double>(k)));
  const int off_x = (out_w - kw) / 2;
  const int off_y = (out_h - kh) / 2;

  const std::size_t out_pixels = static_cast<std::size_t>(out_w) * out_h;
  std::vector<std::uint64_t> sums(out_pixels * 3, 0);
  std::vector<std::uint32_t> counts(out_pixels, 0);
  // Which picture column each canvas column falls into (-1: none); the same
  // for every row.
  std::vector<int> column_target(static_cast<std::size_t>(w));
  {
    int tx = off_x;
    int ex = w / 2;
    for (int c = 0; c < w; ++c) {
      column_target[static_cast<std::size_t>(c)] = tx >= 0 && tx < out_w ? tx : -1;
      ex += kw;
      if (ex >= w) {
        ex -= w;
        ++tx;
      }
    }
  }
  int ty = off_y;
  int ey = h / 2;
  for (int r = 0; r < h; ++r) {
    if (ty >= 0 && ty < out_h) {
      const std::uint8_t* row = canvas.data() + static_cast<std::size_t>(r) * w * 3;
      std::uint64_t* row_sums = sums.data() + static_cast<std::size_t>(ty) * out_w * 3;
      std::uint32_t* row_counts = counts.data() + static_cast<std::size_t>(ty) * out_w;
      for (int c = 0; c < w; ++c) {
        const int tx = column_target[static_cast<std::size_t>(c)];
        if (tx < 0) continue;
        std::uint64_t* sum = row_sums + static_cast<std::size_t>(tx) * 3;
        sum[0] += row[c * 3];
        sum[1] += row[c * 3 + 1];
        sum[2] += row[c * 3 + 2];
        ++row_counts[tx];
      }
    }
    ey += kh;
    if (ey >= h) {
      ey -= h;
      ++ty;
    }
  }
  std::vector<std::uint8_t> reduced(out_pixels * 3);
  for (std::size_t t = 0; t < out_pixels; ++t) {
    if (counts[t] > 0) {
      for (int c = 0; c < 3; ++c) reduced[t * 3 + c] = static_cast<std::uint8_t>(sums[t * 3 + c] / counts[t]);
    } else {
      reduced[t * 3] = BlueOf(background);
      reduced[t * 3 + 1] = GreenOf(background);
      reduced[t * 3 + 2] = RedOf(background);
    }
  }
  SharpenPixels(reduced, out_w, out_h);
  CopyPixelsToBitmap(reduced, bitmap, out_w, out_h, request.framed);
}

void RenderThumbnail(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors, int size,
                     RgbaImage& image, DesignInfo& info, ErrorFlag& error) {
  if (stitch_file.size() < kStitchHeaderSize || size < 1 || size > kMaxThumbnailRequest) error = 1;
  if (error != 0) return;
  const std::span<const std::uint8_t> records = StitchRecordBytes(stitch_file);
  CanvasDrawer drawer(colors, info);
  const auto [span_x, span_y] = MeasurePass(drawer, records, info);
  if (span_x > kMaxCoordinate || span_y > kMaxCoordinate || (span_x == 0 && span_y == 0)) error = 1;
  if (error != 0) return;

  // The design is drawn `factor` times larger than the picture and reduced
  // by whole blocks, so that a pixel's alpha is the share of it that is sewn.
  // The factor follows the menu picture's calibration, so threads look as
  // thick as there, within a bounded canvas.
  const int side = std::min(size, kMaxThumbnailSide);
  const std::int64_t span_long = std::max(span_x, span_y);
  const double calibrated = span_long / 10.0 * (200.0 / kThumbnailCalibration);
  const int factor = std::clamp(static_cast<int>(std::ceil(calibrated / side)), 1, kMaxThumbnailCanvasSide / side);
  // The picture keeps the design's aspect; the canvas is exactly `factor`
  // times the picture, and the drawing is fitted into it.
  const auto short_side = [&](std::int64_t span) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * span / span_long)));
  };
  const int out_w = span_x >= span_y ? side : short_side(span_x);
  const int out_h = span_y >= span_x ? side : short_side(span_y);
  const int w = out_w * factor;
  const int h = out_h * factor;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(w) * h * 3, 0);
  std::vector<std::uint8_t> sewn(static_cast<std::size_t>(w) * h, 0);
  drawer.SetCanvas(canvas, w, h);
  drawer.SetSewnMask(sewn);
  // Equal scales both ways: the aspect is kept. An axis without extent takes
  // the other's scale, given here in pixels per millimetre.
  const double per_mm = 10.0 * (std::max(w, h) - 1) / static_cast<double>(span_long);
  if (!drawer.PrepareSecondPass(Rect{0, 0, w - 1, h - 1}, per_mm, per_mm)) {
    error = 1;
    return;
  }
  RunPass(drawer, records, true);
  drawer.FinishFigures();

  RgbaImage out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.assign(static_cast<std::size_t>(out_w) * out_h * RgbaImage::kBytesPerPixel, 0);
  const int block = factor * factor;
  for (int ty = 0; ty < out_h; ++ty) {
    for (int tx = 0; tx < out_w; ++tx) {
      std::array<std::uint32_t, 3> sum{};
      int count = 0;
      for (int y = ty * factor; y < (ty + 1) * factor; ++y) {
        for (int x = tx * factor; x < (tx + 1) * factor; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * w + x;
          if (sewn[at] == 0) continue;
          ++count;
          for (int c = 0; c < 3; ++c) sum[c] += canvas[at * 3 + c];
        }
      }
      if (count == 0) continue;
      std::uint8_t* p = out.pixels.data() + (static_cast<std::size_t>(ty) * out_w + tx) * RgbaImage::kBytesPerPixel;
      p[0] = static_cast<std::uint8_t>(RoundDivHalfEven(sum[2], count));  // the canvas is blue first
      p[1] = static_cast<std::uint8_t>(RoundDivHalfEven(sum[1], count));
      p[2] = static_cast<std::uint8_t>(RoundDivHalfEven(sum[0], count));
      p[3] = static_cast<std::uint8_t>(RoundDivHalfEven(255 * count, block));
    }
  }
  image = std::move(out);
}

}  // namespace fenwix
