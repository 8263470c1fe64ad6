// The flat look's wide threads drawn the plain way: per pixel in double
// precision, each centre projected onto the stitch, its coverage rounded and
// composited in straight alpha with exact division. The faster drawing must
// stay within one level of it; the benchmark measures the two side by side.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "render/canvasdrawer.h"
#include "render/view.h"
#include "render/widethread.h"

namespace fenwix::test {

class ReferenceThread final : public canvas::StitchSink {
 public:
  ReferenceThread(RgbaImage& image, double scale, double origin_x, double origin_y, double radius)
      : image_(image), scale_(scale), origin_x_(origin_x), origin_y_(origin_y), radius_(radius) {}

  void Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) override {
    if (x0 == x1 && y0 == y1) return;  // a stitch in place draws nothing, as on the thumbnail
    const double ax = origin_x_ + x0 * scale_;
    const double ay = origin_y_ + y0 * scale_;
    const double bx = origin_x_ + x1 * scale_;
    const double by = origin_y_ + y1 * scale_;
    const double reach = radius_ + 0.5;  // beyond this a pixel's centre gets nothing
    const double top = std::max(std::min(ay, by) - reach, 0.0);
    const double bottom = std::min(std::max(ay, by) + reach, static_cast<double>(image_.height));
    const double left = std::max(std::min(ax, bx) - reach, 0.0);
    const double right = std::min(std::max(ax, bx) + reach, static_cast<double>(image_.width));
    if (top >= bottom || left >= right) return;

    const double dx = bx - ax;
    const double dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const int row_first = static_cast<int>(std::floor(top));
    const int row_last = std::min(static_cast<int>(std::ceil(bottom)), image_.height - 1);
    PixelRect touched{image_.width, image_.height, 0, 0};
    for (int row = row_first; row <= row_last; ++row) {
      const double yc = row + 0.5;
      // The columns whose centres lie within reach on this row: the
      // line's band (where its foot falls on the segment) and both ends.
      double from = std::numeric_limits<double>::infinity();
      double to = -from;
      auto take = [&](double a, double b) {
        if (a > b) return;
        from = std::min(from, a);
        to = std::max(to, b);
      };
      for (const auto& [ex, ey] : {std::pair{ax, ay}, std::pair{bx, by}}) {
        const double h = reach * reach - (yc - ey) * (yc - ey);
        if (h >= 0) take(ex - std::sqrt(h), ex + std::sqrt(h));
      }
      if (dy != 0) {
        const double cross = ax + (yc - ay) * dx / dy;
        const double half = reach * std::sqrt(length2) / std::abs(dy);
        double band_from = cross - half;
        double band_to = cross + half;
        if (dx != 0) {
          // The foot of the perpendicular within the segment: 0 <= t <= 1.
          const double t0 = ax - (yc - ay) * dy / dx;
          const double t1 = ax + (length2 - (yc - ay) * dy) / dx;
          band_from = std::max(band_from, std::min(t0, t1));
          band_to = std::min(band_to, std::max(t0, t1));
        } else {
          const double t = (yc - ay) * dy / length2;
          if (t < 0 || t > 1) band_to = band_from - 1;
        }
        take(band_from, band_to);
      } else if (std::abs(yc - ay) <= reach) {
        take(std::min(ax, bx), std::max(ax, bx));
      }
      if (!(from <= to)) continue;
      const int first = std::max(static_cast<int>(std::ceil(from - 0.5)), 0);
      const int last = std::min(static_cast<int>(std::floor(to - 0.5)), image_.width - 1);
      for (int col = first; col <= last; ++col) {
        const double xc = col + 0.5;
        double t = ((xc - ax) * dx + (yc - ay) * dy) / length2;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = ax + t * dx - xc;
        const double ey = ay + t * dy - yc;
        const double coverage = std::clamp(radius_ + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
        const int alpha = static_cast<int>(RoundHalfEven(coverage * kOpaque));
        if (alpha == 0) continue;
        std::uint8_t* p =
            image_.pixels.data() + (static_cast<std::size_t>(row) * image_.width + col) * RgbaImage::kBytesPerPixel;
        Blend(p, RedOf(color), GreenOf(color), BlueOf(color), alpha);
        Union(touched, PixelRect{col, row, col + 1, row + 1});
      }
    }
    Union(changed_, touched);
  }

 private:
  static void Blend(std::uint8_t* p, int red, int green, int blue, int alpha) {
    if (alpha <= 0) return;
    const int below = p[3];
    if (alpha >= kOpaque || below == 0) {
      p[0] = static_cast<std::uint8_t>(red);
      p[1] = static_cast<std::uint8_t>(green);
      p[2] = static_cast<std::uint8_t>(blue);
      p[3] = static_cast<std::uint8_t>(alpha);
      return;
    }
    const std::int64_t top = std::int64_t{alpha} * kOpaque;
    const std::int64_t rest = std::int64_t{below} * (kOpaque - alpha);
    const std::int64_t total = top + rest;
    for (int c = 0; c < 3; ++c) {
      const int source = c == 0 ? red : c == 1 ? green : blue;
      p[c] = static_cast<std::uint8_t>(RoundDivHalfEven(source * top + p[c] * rest, total));
    }
    p[3] = static_cast<std::uint8_t>(RoundDivHalfEven(total, kOpaque));
  }

  RgbaImage& image_;
  double scale_;
  double origin_x_;
  double origin_y_;
  double radius_;
  PixelRect changed_;
};

// The flat look of a whole design (every stitch) where its thread is wider
// than the thumbnail's, drawn by ReferenceThread. False when the request is
// one the thumbnail's drawing serves, or the design cannot be drawn.
inline bool ReferenceView(const StitchDesign& design, const ViewRequest& request, RgbaImage& image) {
  DesignInfo info;
  canvas::CanvasDrawer drawer(design.colors, info);
  if (design.stitch_file.size() < kStitchHeaderSize) return false;
  const auto records = StitchRecordBytes(design.stitch_file);
  const auto [span_x, span_y] = canvas::MeasurePass(drawer, records, info);
  if (span_x > kMaxCoordinate || span_y > kMaxCoordinate || (span_x == 0 && span_y == 0)) return false;
  const ViewRegion& r = request.region;
  const double inf = std::numeric_limits<double>::infinity();
  const double fit_x = r.right > r.left ? request.width / (r.right - r.left) : inf;
  const double fit_y = r.bottom > r.top ? request.height / (r.bottom - r.top) : inf;
  const double scale = std::min({fit_x, fit_y, kMaxViewPixelsPerMm / 10.0});
  const double thread_pixels = request.thread_width_mm * 10.0 * scale;
  if (thread_pixels <= 4.0 / 3.0) return false;
  image.width = request.width;
  image.height = request.height;
  image.pixels.assign(static_cast<std::size_t>(request.width) * request.height * RgbaImage::kBytesPerPixel, 0);
  for (std::size_t i = 0; i < image.pixels.size(); i += RgbaImage::kBytesPerPixel) {
    image.pixels[i] = request.background.red;
    image.pixels[i + 1] = request.background.green;
    image.pixels[i + 2] = request.background.blue;
    image.pixels[i + 3] = request.background.alpha;
  }
  ReferenceThread sink(image, scale, request.width / 2.0 - (r.left + r.right) / 2.0 * scale,
                       request.height / 2.0 - (r.top + r.bottom) / 2.0 * scale, thread_pixels / 2.0);
  drawer.SetSink(&sink);
  drawer.PrepareColors();
  canvas::RunPass(drawer, records, true);
  return true;
}

}  // namespace fenwix::test
