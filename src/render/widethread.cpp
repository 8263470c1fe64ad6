#include "render/widethread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "stitch/numeric.h"

namespace fenwix {

namespace {


// The realistic look's light, from the viewer's side so that no stitch
// direction is favoured. Across a thread its surface turns away from the
// viewer: lit fully along its middle, kAmbient at its edges.
constexpr float kAmbient = 0.58f;
constexpr float kDiffuse = 1.0f - kAmbient;
// A narrow sheen along the middle, mixed towards white: what gives black
// thread a shape at all.
constexpr float kSheen = 0.34f;
// Along a thread: darker where it dives into the fabric, over one thread
// width from each end.
constexpr float kEndShade = 0.35f;
// The shadow a thread casts on what lies under it: its darkest share just
// beside the thread, fading out over this share of the thread's width.
constexpr float kShadow = 0.40f;
constexpr double kShadowWidth = 0.45;

}  // namespace

// Branch-free forms, so that the row loops vectorise.
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return a < b ? b : a; }
inline float Clamp01(float v) { return Min(Max(v, 0.0f), 1.0f); }

// A stitch in pixels: from (ax, ay), along the unit vector (ux, uy) for
// `length` pixels (0 for a knot).
struct WideThread::Axis {
  double ax;
  double ay;
  double ux;
  double uy;
  double length;
};

WideThread::WideThread(RgbaImage& image, double scale, double origin_x, double origin_y, double radius,
                       ViewLook look)
    : image_(image),
      scale_(scale),
      origin_x_(origin_x),
      origin_y_(origin_y),
      radius_(radius),
      look_(look),
      reach_(radius + 0.5 + (look == ViewLook::kRealistic ? 2 * radius * kShadowWidth : 0.0)) {
  if (look_ == ViewLook::kRealistic) {
    sewn_.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  }
  const auto width = static_cast<std::size_t>(image.width);
  shade_.resize(width * 3);
  alpha_.resize(width);
  colour_.resize(width * 3);
}

void WideThread::Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) {
  const bool knot = x0 == x1 && y0 == y1;
  // A stitch in place draws nothing on the flat look, as on the thumbnail;
  // the realistic one shows it as the knot it is.
  if (knot && look_ == ViewLook::kFlat) return;
  const double ax = origin_x_ + x0 * scale_;
  const double ay = origin_y_ + y0 * scale_;
  const double bx = origin_x_ + x1 * scale_;
  const double by = origin_y_ + y1 * scale_;
  const double reach = reach_;
  const double top = std::max(std::min(ay, by) - reach, 0.0);
  const double bottom = std::min(std::max(ay, by) + reach, static_cast<double>(image_.height));
  const double left = std::max(std::min(ax, bx) - reach, 0.0);
  const double right = std::min(std::max(ax, bx) + reach, static_cast<double>(image_.width));
  if (top >= bottom || left >= right) return;

  const double dx = bx - ax;
  const double dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  const double length = std::sqrt(length2);
  const Axis axis{ax, ay, knot ? 1.0 : dx / length, knot ? 0.0 : dy / length, length};
  const int row_first = static_cast<int>(std::floor(top));
  const int row_last = std::min(static_cast<int>(std::ceil(bottom)), image_.height - 1);
  int touched_left = image_.width;
  int touched_right = 0;
  for (int row = row_first; row <= row_last; ++row) {
    const double yc = row + 0.5;
    // The columns whose centres lie within reach on this row: the line's
    // band (where its foot falls on the segment) and both ends.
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
      const double half = reach * length / std::abs(dy);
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
    if (first > last) continue;
    Row(axis, row, first, last, color);
    touched_left = std::min(touched_left, first);
    touched_right = std::max(touched_right, last + 1);
  }
  if (touched_left < touched_right) Union(changed_, PixelRect{touched_left, row_first, touched_right, row_last + 1});
}

void WideThread::Row(const Axis& axis, int row, int first, int last, Colorref color) {
  const int count = last - first + 1;
  // Where the first pixel's centre lies from the stitch's start: along the
  // axis and across it. Both change by a constant from one column to the next.
  const double x = first + 0.5 - axis.ax;
  const double y = row + 0.5 - axis.ay;
  const auto along0 = static_cast<float>(x * axis.ux + y * axis.uy);
  const auto across0 = static_cast<float>(y * axis.ux - x * axis.uy);
  const auto step_along = static_cast<float>(axis.ux);
  const auto step_across = static_cast<float>(-axis.uy);
  const auto length = static_cast<float>(axis.length);
  const auto edge = static_cast<float>(radius_ + 0.5);
  std::uint8_t* alpha = alpha_.data();
  std::uint8_t* p = image_.pixels.data() +
                    (static_cast<std::size_t>(row) * image_.width + first) * RgbaImage::kBytesPerPixel;

  if (look_ == ViewLook::kFlat) {
    for (int i = 0; i < count; ++i) {
      const float along = along0 + static_cast<float>(i) * step_along;
      const float across = across0 + static_cast<float>(i) * step_across;
      const float beyond = Max(Max(-along, along - length), 0.0f);
      const float distance = std::sqrt(across * across + beyond * beyond);
      const float coverage = Clamp01(edge - distance);
      alpha[i] = static_cast<std::uint8_t>(static_cast<int>(coverage * kOpaque + 0.5f));
    }
    const int red = RedOf(color);
    const int green = GreenOf(color);
    const int blue = BlueOf(color);
    for (int i = 0; i < count; ++i, p += RgbaImage::kBytesPerPixel) {
      if (alpha[i] != 0) Over(p, red, green, blue, alpha[i]);
    }
    return;
  }

  // Realistic: per pixel a factor on the thread's colour (its value), a
  // share mixed towards white (the sheen) and the shadow on what lies under.
  const auto radius = static_cast<float>(radius_);
  const float inverse_r2 = 1.0f / (radius * radius);
  const float shadow_reach = radius + static_cast<float>(2 * radius_ * kShadowWidth);
  const float inverse_shadow = 1.0f / (shadow_reach - radius);
  // A stitch shorter than the thread is wide is a knot: round, lit alike all over.
  const bool long_stitch = axis.length >= 2 * radius_;
  const float end_length = 2 * radius;
  const float inverse_end = 1.0f / end_length;
  float* factor = shade_.data();
  float* sheen = factor + count;
  float* shadow = sheen + count;
  for (int i = 0; i < count; ++i) {
    const float along = along0 + static_cast<float>(i) * step_along;
    const float across = across0 + static_cast<float>(i) * step_across;
    const float beyond = Max(Max(-along, along - length), 0.0f);
    const float distance2 = across * across + beyond * beyond;
    const float distance = std::sqrt(distance2);
    const float coverage = Clamp01(edge - distance);
    alpha[i] = static_cast<std::uint8_t>(static_cast<int>(coverage * kOpaque + 0.5f));
    // The thread's surface facing the viewer: 1 on its axis, 0 at its edge.
    const float facing = std::sqrt(Max(1.0f - distance2 * inverse_r2, 0.0f));
    const float facing2 = facing * facing;
    const float facing4 = facing2 * facing2;
    const float inside = Clamp01(Min(along, length - along) * inverse_end);
    const float toward_end = 1.0f - inside;
    const float ends = long_stitch ? 1.0f - kEndShade * toward_end * toward_end : 1.0f;
    factor[i] = (kAmbient + kDiffuse * facing) * ends;
    sheen[i] = kSheen * facing2 * facing4 * ends;
    shadow[i] = kShadow * Clamp01((shadow_reach - distance) * inverse_shadow);
  }
  const float colour[3] = {static_cast<float>(RedOf(color)), static_cast<float>(GreenOf(color)),
                           static_cast<float>(BlueOf(color))};
  std::uint8_t* shaded = colour_.data();
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      const float value = colour[c] * factor[i];
      const float lit = Min(value + (255.0f - value) * sheen[i], 255.0f);
      shaded[i * 3 + c] = static_cast<std::uint8_t>(static_cast<int>(lit + 0.5f));
    }
  }
  std::uint8_t* sewn = sewn_.data() + static_cast<std::size_t>(row) * image_.width + first;
  for (int i = 0; i < count; ++i, p += RgbaImage::kBytesPerPixel) {
    if (sewn[i] != 0 && shadow[i] > 0 && alpha[i] != kOpaque) {
      // Darkens only the sewn share of the pixel, so fabric stays as it is.
      const int keep = kOpaque - static_cast<int>(shadow[i] * sewn[i] + 0.5f);
      p[0] = static_cast<std::uint8_t>(Div255(p[0] * keep));
      p[1] = static_cast<std::uint8_t>(Div255(p[1] * keep));
      p[2] = static_cast<std::uint8_t>(Div255(p[2] * keep));
    }
    if (alpha[i] == 0) continue;
    Over(p, shaded[i * 3], shaded[i * 3 + 1], shaded[i * 3 + 2], alpha[i]);
    sewn[i] = std::max(sewn[i], alpha[i]);
  }
}

PixelRect WideThread::TakeChanged() { return std::exchange(changed_, PixelRect{}); }

}  // namespace fenwix
