#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "render/canvasdrawer.h"
#include "stitch/numeric.h"

namespace fenwix {

namespace {

using canvas::CanvasDrawer;
using canvas::Rect;
using canvas::RunPass;
using canvas::MeasurePass;
using canvas::kMargin;
using canvas::kCanvasPadding;
using canvas::kFrameShadow;
using canvas::kNothingDrawn;
using canvas::SlotPalette;
using canvas::BlockSum;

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

void SharpenSpan(const std::uint8_t* up, const std::uint8_t* row, const std::uint8_t* down, int width, int from,
                 int to, std::uint8_t* out) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (std::size_t at = static_cast<std::size_t>(from) * 3; at < static_cast<std::size_t>(to) * 3; ++at) {
    const int centre = row[at];
    const int left = at >= 3 ? row[at - 3] : centre;
    const int right = at + 3 < stride ? row[at + 3] : centre;
    const int sum = 22 * centre - 3 * (up[at] + down[at] + left + right);
    *out++ = kSharpened[static_cast<std::size_t>(sum - kSharpenLowest)];
  }
}

void SharpenPixels(std::span<std::uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    // A missing neighbour at the border counts as the centre itself.
    const std::uint8_t* row = pixels.data() + y * stride;
    const std::uint8_t* up = y > 0 ? row - stride : row;
    const std::uint8_t* down = y + 1 < height ? row + stride : row;
    SharpenSpan(up, row, down, width, 0, width, out.data() + y * stride);
  }
  std::copy(out.begin(), out.end(), pixels.begin());
}

namespace {

// Sizes the bitmap for a width x height picture and draws its sunken
// one-pixel frame (grey top and left, white bottom and right) when `framed`.
// Returns the offset of the picture in the bitmap, in pixels each way.
int SizeWithFrame(Surface& bitmap, int width, int height, bool framed) {
  if (!framed) {
    bitmap.SetSize(width, height);
    return 0;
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
  return 1;
}

// The columns [left, right] of a picture row in which something was drawn;
// empty when right < left.
struct Span {
  int left = std::numeric_limits<int>::max();
  int right = -1;
  bool Empty() const { return right < left; }
  void Add(int x) {
    left = std::min(left, x);
    right = std::max(right, x);
  }
  void Add(const Span& other) {
    left = std::min(left, other.left);
    right = std::max(right, other.right);
  }
};

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

// Calls visit(x, value) for every drawn pixel of a canvas row and zeroes it,
// a word at a time: most of a canvas is nothing drawn.
template <typename Visit>
void TakeDrawnPixels(std::uint8_t* row, int width, Visit visit) {
  const std::size_t n = static_cast<std::size_t>(width);
  std::size_t x = 0;
  for (; x + kWordBytes <= n; x += kWordBytes) {
    std::uint64_t word;
    std::memcpy(&word, row + x, kWordBytes);
    if (word == 0) continue;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
      if (row[x + i] != kNothingDrawn) visit(static_cast<int>(x + i), row[x + i]);
    }
    std::memset(row + x, 0, kWordBytes);
  }
  for (; x < n; ++x) {
    if (row[x] == kNothingDrawn) continue;
    visit(static_cast<int>(x), row[x]);
    row[x] = kNothingDrawn;
  }
}

// Each slot's colour less the background's, channel by channel.
struct ColorDelta {
  std::int32_t blue = 0;
  std::int32_t green = 0;
  std::int32_t red = 0;
};

// A canvas reduced by area averaging into a picture of out_w x out_h: each
// picture pixel the mean of the canvas pixels that fall into it (truncated),
// as a canvas filled with the background and drawn over would give. Only
// drawn pixels are visited: a picture pixel's sum is the background times
// its canvas pixels, plus what its drawn pixels differ from the background.
class Reduction {
 public:
  Reduction(int canvas_w, int canvas_h, int out_w, int out_h, int kw, int kh, Colorref background)
      : out_w_(out_w), out_h_(out_h), background_(background),
        column_target_(static_cast<std::size_t>(canvas_w)), column_count_(static_cast<std::size_t>(out_w), 0),
        row_target_(static_cast<std::size_t>(canvas_h)), row_count_(static_cast<std::size_t>(out_h), 0),
        spans_(static_cast<std::size_t>(out_h)), pixels_(static_cast<std::size_t>(out_w) * out_h * 3),
        sums_(static_cast<std::size_t>(out_w) * 3, 0) {
    // Which picture column (row) each canvas column (row) falls into (-1:
    // none), stepped as the area average always has.
    Targets(canvas_w, kw, (out_w - kw) / 2, out_w, column_target_, column_count_);
    Targets(canvas_h, kh, (out_h - kh) / 2, out_h, row_target_, row_count_);
    const std::uint8_t bgr[3] = {BlueOf(background), GreenOf(background), RedOf(background)};
    for (std::size_t i = 0; i < pixels_.size(); i += 3) std::memcpy(pixels_.data() + i, bgr, 3);
  }

  // Reads the canvas (zeroing it) into the picture.
  void Run(std::span<std::uint8_t> canvas, int canvas_w, const SlotPalette& palette) {
    std::array<ColorDelta, kThreadSlots + 1> delta{};
    for (std::size_t slot = 1; slot < palette.size(); ++slot) {
      delta[slot] = ColorDelta{BlueOf(palette[slot]) - BlueOf(background_),
                               GreenOf(palette[slot]) - GreenOf(background_),
                               RedOf(palette[slot]) - RedOf(background_)};
    }
    int current = -1;  // the picture row being summed
    for (std::size_t r = 0; r < row_target_.size(); ++r) {
      const int ty = row_target_[r];
      if (ty != current) {
        Flush(current);
        current = ty;
      }
      std::uint8_t* row = canvas.data() + r * static_cast<std::size_t>(canvas_w);
      if (ty < 0) {
        TakeDrawnPixels(row, canvas_w, [](int, std::uint8_t) {});
        continue;
      }
      Span& span = spans_[static_cast<std::size_t>(ty)];
      TakeDrawnPixels(row, canvas_w, [&](int x, std::uint8_t slot) {
        const int tx = column_target_[static_cast<std::size_t>(x)];
        if (tx < 0) return;
        std::int64_t* sum = sums_.data() + static_cast<std::size_t>(tx) * 3;
        const ColorDelta& d = delta[slot];
        sum[0] += d.blue;
        sum[1] += d.green;
        sum[2] += d.red;
        span.Add(tx);
      });
    }
    Flush(current);
  }

  // The reduced picture (blue, green, red), and where it may differ from
  // the background.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  const std::vector<Span>& spans() const { return spans_; }

 private:
  static void Targets(int canvas_n, int kn, int offset, int out_n, std::vector<int>& target,
                      std::vector<std::int64_t>& count) {
    int t = offset;
    int e = canvas_n / 2;
    for (int c = 0; c < canvas_n; ++c) {
      const bool on = t >= 0 && t < out_n;
      target[static_cast<std::size_t>(c)] = on ? t : -1;
      if (on) ++count[static_cast<std::size_t>(t)];
      e += kn;
      if (e >= canvas_n) {
        e -= canvas_n;
        ++t;
      }
    }
  }

  // Turns the sums of picture row ty into its pixels and clears them.
  void Flush(int ty) {
    if (ty < 0) return;
    const Span& span = spans_[static_cast<std::size_t>(ty)];
    if (span.Empty()) return;
    const std::int64_t rows = row_count_[static_cast<std::size_t>(ty)];
    const std::int64_t bgr[3] = {BlueOf(background_), GreenOf(background_), RedOf(background_)};
    std::uint8_t* out = pixels_.data() + static_cast<std::size_t>(ty) * out_w_ * 3;
    for (int tx = span.left; tx <= span.right; ++tx) {
      std::int64_t* sum = sums_.data() + static_cast<std::size_t>(tx) * 3;
      const std::int64_t count = rows * column_count_[static_cast<std::size_t>(tx)];
      if (count > 0) {
        for (int c = 0; c < 3; ++c) {
          out[tx * 3 + c] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(bgr[c] * count + sum[c]) /
                                                      static_cast<std::uint64_t>(count));
        }
      }
      sum[0] = sum[1] = sum[2] = 0;
    }
  }

  int out_w_;
  int out_h_;
  Colorref background_;
  std::vector<int> column_target_;
  std::vector<std::int64_t> column_count_;
  std::vector<int> row_target_;
  std::vector<std::int64_t> row_count_;
  std::vector<Span> spans_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::int64_t> sums_;  // the picture row being summed: drawn pixels' difference from the background
};

// Sharpens the reduced picture into the bitmap at (offset, offset): only
// within a column of where the row or a row beside it was drawn can a pixel
// differ from the background; elsewhere it is the background.
void SharpenInto(const Reduction& reduced, int width, int height, Colorref background, Surface& bitmap, int offset) {
  const std::span<const std::uint8_t> pixels = reduced.pixels();
  const std::vector<Span>& spans = reduced.spans();
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> plain(stride);
  const std::uint8_t bgr[3] = {BlueOf(background), GreenOf(background), RedOf(background)};
  for (std::size_t i = 0; i < stride; i += 3) std::memcpy(plain.data() + i, bgr, 3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = bitmap.Row(y + offset).data() + static_cast<std::size_t>(offset) * 3;
    Span near = spans[static_cast<std::size_t>(y)];
    if (y > 0) near.Add(spans[static_cast<std::size_t>(y - 1)]);
    if (y + 1 < height) near.Add(spans[static_cast<std::size_t>(y + 1)]);
    if (near.Empty()) {
      std::memcpy(out, plain.data(), stride);
      continue;
    }
    const int from = std::max(near.left - 1, 0);
    const int to = std::min(near.right + 1, width - 1) + 1;
    std::memcpy(out, plain.data(), static_cast<std::size_t>(from) * 3);
    std::memcpy(out + static_cast<std::size_t>(to) * 3, plain.data(), static_cast<std::size_t>(width - to) * 3);
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* up = y > 0 ? row - stride : row;
    const std::uint8_t* down = y + 1 < height ? row + stride : row;
    SharpenSpan(up, row, down, width, from, to, out + static_cast<std::size_t>(from) * 3);
  }
}

}  // namespace

void CopyPixelsToBitmap(std::span<const std::uint8_t> pixels, Surface& bitmap, int width, int height,
                        bool framed) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  const int offset = SizeWithFrame(bitmap, width, height, framed);
  for (int r = 0; r < height; ++r) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(r * row_bytes), row_bytes,
                bitmap.Row(r + offset).begin() + offset * 3);
  }
}

void RenderDesign(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors,
                  Colorref background, const RenderRequest& request, Surface& bitmap, DesignInfo& info,
                  ErrorFlag& error, CanvasScratch& scratch) {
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
  if (canvas_w * canvas_h * 3 > kMaxCanvasArea) {
    // A calibration finer than the canvas can hold: the design is drawn as
    // fine as it can be, since the picture is a reduction of it anyway.
    const double shrink = std::sqrt(kMaxCanvasArea / (canvas_w * canvas_h * 3)) * 0.99;
    scale_x *= shrink;
    scale_y *= shrink;
    canvas_w = std::nearbyint(span_x / 10.0 * scale_x + kCanvasPadding);
    canvas_h = std::nearbyint(span_y / 10.0 * scale_y + kCanvasPadding);
  }
  if (!(canvas_w * canvas_h * 3 <= kMaxCanvasArea) || canvas_w < 1 || canvas_h < 1) {
    error = 1;
    return;
  }
  const int w = static_cast<int>(canvas_w);
  const int h = static_cast<int>(canvas_h);

  CanvasLease canvas(scratch, static_cast<std::size_t>(w) * h);
  drawer.SetCanvas(canvas.Bytes(), w, h);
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
  Reduction reduction(w, h, out_w, out_h, kw, kh, background);
  reduction.Run(canvas.Bytes(), w, drawer.palette());
  canvas.MarkZeroed();
  const int offset = SizeWithFrame(bitmap, out_w, out_h, request.framed);
  SharpenInto(reduction, out_w, out_h, background, bitmap, offset);
}

void RenderThumbnail(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors, int size,
                     RgbaImage& image, DesignInfo& info, ErrorFlag& error, CanvasScratch& scratch) {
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
  CanvasLease canvas(scratch, static_cast<std::size_t>(w) * h);
  drawer.SetCanvas(canvas.Bytes(), w, h);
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
  // Block by block row: the drawn pixels' sums, then the picture row from
  // them where anything was drawn (elsewhere it stays transparent).
  const SlotPalette& palette = drawer.palette();
  std::vector<int> block_of(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) block_of[static_cast<std::size_t>(x)] = x / factor;
  std::vector<BlockSum> blocks(static_cast<std::size_t>(out_w));
  const std::span<std::uint8_t> bytes = canvas.Bytes();
  for (int ty = 0; ty < out_h; ++ty) {
    Span span;
    for (int y = ty * factor; y < (ty + 1) * factor; ++y) {
      TakeDrawnPixels(bytes.data() + static_cast<std::size_t>(y) * w, w, [&](int x, std::uint8_t slot) {
        const int tx = block_of[static_cast<std::size_t>(x)];
        BlockSum& block = blocks[static_cast<std::size_t>(tx)];
        const Colorref color = palette[slot];
        block.blue += BlueOf(color);
        block.green += GreenOf(color);
        block.red += RedOf(color);
        ++block.count;
        span.Add(tx);
      });
    }
    for (int tx = span.left; tx <= span.right; ++tx) {
      std::uint8_t* p =
          out.pixels.data() + (static_cast<std::size_t>(ty) * out_w + tx) * RgbaImage::kBytesPerPixel;
      canvas::ReduceBlockSum(blocks[static_cast<std::size_t>(tx)], factor, p);
      blocks[static_cast<std::size_t>(tx)] = BlockSum{};
    }
  }
  canvas.MarkZeroed();
  image = std::move(out);
}

}  // namespace fenwix
