#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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
  for (int ty = 0; ty < out_h; ++ty) {
    for (int tx = 0; tx < out_w; ++tx) {
      std::uint8_t* p = out.pixels.data() + (static_cast<std::size_t>(ty) * out_w + tx) * RgbaImage::kBytesPerPixel;
      canvas::ReduceBlock(canvas, sewn, w, factor, tx, ty, p);
    }
  }
  image = std::move(out);
}

}  // namespace fenwix
