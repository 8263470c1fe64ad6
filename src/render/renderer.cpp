#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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

// round(sum / 10), halves to even, clamped to a byte, in arithmetic a
// compiler can vectorise: below 0 is 0, from 2555 on is 255 (2555 / 10
// rounds to 256), and in between the tenth is rounded up, less one where it
// is an exact half rounded up to odd. The tests check every possible input.
constexpr int kSharpenTop = 2554;
inline std::uint8_t SharpenedValue(int sum) {
  const int v = std::clamp(sum, 0, kSharpenTop) + 5;
  int q = (v * 6554) >> 16;  // v / 10 for v <= 2559
  const int half = (v - q * 10 == 0) & q;  // an exact half, rounded up to odd
  return static_cast<std::uint8_t>(q - half);
}

}  // namespace

void SharpenSpan(const std::uint8_t* up, const std::uint8_t* row, const std::uint8_t* down, int width, int from,
                 int to, std::uint8_t* out) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  const std::size_t begin = static_cast<std::size_t>(from) * 3;
  const std::size_t end = static_cast<std::size_t>(to) * 3;
  // The border pixels miss a neighbour, which counts as the centre itself.
  auto edge = [&](std::size_t at) {
    const int centre = row[at];
    const int left = at >= 3 ? row[at - 3] : centre;
    const int right = at + 3 < stride ? row[at + 3] : centre;
    out[at - begin] = SharpenedValue(22 * centre - 3 * (up[at] + down[at] + left + right));
  };
  const std::size_t inner_begin = std::max<std::size_t>(begin, 3);
  const std::size_t inner_end = std::max(std::min(end, stride - 3), inner_begin);
  for (std::size_t at = begin; at < std::min(inner_begin, end); ++at) edge(at);
  // Between them, every neighbour is there: one loop without conditions.
  const std::uint8_t* centre = row + inner_begin;
  const std::uint8_t* left = centre - 3;
  const std::uint8_t* right = centre + 3;
  const std::uint8_t* above = up + inner_begin;
  const std::uint8_t* below = down + inner_begin;
  std::uint8_t* target = out + (inner_begin - begin);
  for (std::size_t i = 0; i < inner_end - inner_begin; ++i) {
    target[i] = SharpenedValue(22 * centre[i] - 3 * (above[i] + below[i] + left[i] + right[i]));
  }
  for (std::size_t at = std::max(inner_end, begin); at < end; ++at) edge(at);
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

// Columns [left, right] of a row that hold all that was drawn in it (and
// perhaps a little more); empty when right < left.
struct Span {
  int left = std::numeric_limits<int>::max();
  int right = -1;
  bool Empty() const { return right < left; }
  void Add(const Span& other) {
    left = std::min(left, other.left);
    right = std::max(right, other.right);
  }
};

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

// Fills 24-bit pixels (blue, green, red) with one colour.
void FillWithColor(std::span<std::uint8_t> pixels, Colorref color) {
  if (RedOf(color) == BlueOf(color) && GreenOf(color) == BlueOf(color)) {
    std::memset(pixels.data(), BlueOf(color), pixels.size());
    return;
  }
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    pixels[i] = BlueOf(color);
    pixels[i + 1] = GreenOf(color);
    pixels[i + 2] = RedOf(color);
  }
}

// Calls visit(x, value) for every drawn pixel of a canvas row, left to
// right, and zeroes it, a word at a time: most of a canvas is nothing drawn.
// Returns columns that hold every drawn pixel (whole words of them).
template <typename Visit>
Span TakeDrawnPixels(std::uint8_t* row, int width, Visit visit) {
  const std::size_t n = static_cast<std::size_t>(width);
  std::size_t first = n;
  std::size_t last = 0;
  std::size_t x = 0;
  for (; x + kWordBytes <= n; x += kWordBytes) {
    std::uint64_t word;
    std::memcpy(&word, row + x, kWordBytes);
    if (word == 0) continue;
    first = std::min(first, x);
    last = x + kWordBytes - 1;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
      if (row[x + i] != kNothingDrawn) visit(static_cast<int>(x + i), row[x + i]);
    }
    std::memset(row + x, 0, kWordBytes);
  }
  for (; x < n; ++x) {
    if (row[x] == kNothingDrawn) continue;
    first = std::min(first, x);
    last = x;
    visit(static_cast<int>(x), row[x]);
    row[x] = kNothingDrawn;
  }
  if (first == n) return Span{};
  return Span{static_cast<int>(first), static_cast<int>(last)};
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
      : out_w_(out_w), out_h_(out_h), stride_(static_cast<std::size_t>(out_w) * 3), background_(background),
        column_target_(static_cast<std::size_t>(canvas_w)), column_count_(static_cast<std::size_t>(out_w), 0),
        row_target_(static_cast<std::size_t>(canvas_h)), row_count_(static_cast<std::size_t>(out_h), 0),
        spans_(static_cast<std::size_t>(out_h)),
        pixels_(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * static_cast<std::size_t>(out_h))),
        filled_(static_cast<std::size_t>(out_h), false), plain_(stride_), sums_(stride_, 0) {
    // Which picture column (row) each canvas column (row) falls into (-1:
    // none), stepped as the area average always has.
    Targets(canvas_w, kw, (out_w - kw) / 2, out_w, column_target_, column_count_);
    Targets(canvas_h, kh, (out_h - kh) / 2, out_h, row_target_, row_count_);
    FillWithColor(plain_, background);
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
      const Span drawn = TakeDrawnPixels(row, canvas_w, [&](int x, std::uint8_t slot) {
        const int tx = column_target_[static_cast<std::size_t>(x)];
        if (tx < 0) return;
        std::int64_t* sum = sums_.data() + static_cast<std::size_t>(tx) * 3;
        const ColorDelta& d = delta[slot];
        sum[0] += d.blue;
        sum[1] += d.green;
        sum[2] += d.red;
      });
      // Picture columns only grow along the row, and fall off its end only:
      // the row's drawn columns are between those of its first and last.
      if (drawn.Empty()) continue;
      const int left = column_target_[static_cast<std::size_t>(drawn.left)];
      const int right = column_target_[static_cast<std::size_t>(drawn.right)];
      if (left >= 0) spans_[static_cast<std::size_t>(ty)].Add(Span{left, right >= 0 ? right : out_w_ - 1});
    }
    Flush(current);
  }

  // Sharpens the picture into the bitmap at (offset, offset). Only within a
  // column of where the row or a row beside it was drawn can a pixel differ
  // from the background; elsewhere it is the background.
  void SharpenInto(Surface& bitmap, int offset) {
    for (int y = 0; y < out_h_; ++y) {
      std::uint8_t* out = bitmap.Row(y + offset).data() + static_cast<std::size_t>(offset) * 3;
      Span near = spans_[static_cast<std::size_t>(y)];
      if (y > 0) near.Add(spans_[static_cast<std::size_t>(y - 1)]);
      if (y + 1 < out_h_) near.Add(spans_[static_cast<std::size_t>(y + 1)]);
      if (near.Empty()) {
        std::memcpy(out, plain_.data(), stride_);
        continue;
      }
      const int from = std::max(near.left - 1, 0);
      const int to = std::min(near.right + 1, out_w_ - 1) + 1;
      std::memcpy(out, plain_.data(), static_cast<std::size_t>(from) * 3);
      std::memcpy(out + static_cast<std::size_t>(to) * 3, plain_.data(), static_cast<std::size_t>(out_w_ - to) * 3);
      const std::uint8_t* row = Row(y);
      const std::uint8_t* up = y > 0 ? Row(y - 1) : row;
      const std::uint8_t* down = y + 1 < out_h_ ? Row(y + 1) : row;
      SharpenSpan(up, row, down, out_w_, from, to, out + static_cast<std::size_t>(from) * 3);
    }
  }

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

  // A row of the picture: the background until something is written to it.
  // Rows far from anything drawn are never read, so never filled.
  std::uint8_t* Row(int y) {
    std::uint8_t* row = pixels_.get() + static_cast<std::size_t>(y) * stride_;
    if (!filled_[static_cast<std::size_t>(y)]) {
      std::memcpy(row, plain_.data(), stride_);
      filled_[static_cast<std::size_t>(y)] = true;
    }
    return row;
  }

  // Turns the sums of picture row ty into its pixels and clears them.
  void Flush(int ty) {
    if (ty < 0) return;
    const Span& span = spans_[static_cast<std::size_t>(ty)];
    if (span.Empty()) return;
    const std::int64_t rows = row_count_[static_cast<std::size_t>(ty)];
    const std::int64_t bgr[3] = {BlueOf(background_), GreenOf(background_), RedOf(background_)};
    std::uint8_t* out = Row(ty);
    for (int tx = span.left; tx <= span.right; ++tx) {
      std::int64_t* sum = sums_.data() + static_cast<std::size_t>(tx) * 3;
      // Where nothing differs from the background, the pixel is the background.
      if ((sum[0] | sum[1] | sum[2]) == 0) continue;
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
  std::size_t stride_;  // bytes a picture row
  Colorref background_;
  std::vector<int> column_target_;
  std::vector<std::int64_t> column_count_;
  std::vector<int> row_target_;
  std::vector<std::int64_t> row_count_;
  std::vector<Span> spans_;
  std::unique_ptr<std::uint8_t[]> pixels_;  // blue, green, red; a row is set once filled_
  std::vector<bool> filled_;
  std::vector<std::uint8_t> plain_;  // a row of the background
  std::vector<std::int64_t> sums_;   // the picture row being summed: drawn pixels' difference from the background
};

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
  reduction.SharpenInto(bitmap, SizeWithFrame(bitmap, out_w, out_h, request.framed));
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
      const Span drawn =
          TakeDrawnPixels(bytes.data() + static_cast<std::size_t>(y) * w, w, [&](int x, std::uint8_t slot) {
            BlockSum& block = blocks[static_cast<std::size_t>(block_of[static_cast<std::size_t>(x)])];
            const Colorref color = palette[slot];
            block.blue += BlueOf(color);
            block.green += GreenOf(color);
            block.red += RedOf(color);
            ++block.count;
          });
      if (!drawn.Empty()) {
        span.Add(Span{block_of[static_cast<std::size_t>(drawn.left)], block_of[static_cast<std::size_t>(drawn.right)]});
      }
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
