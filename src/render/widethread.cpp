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
constexpr double kShadowWidth = 0.25;

}  // namespace

// floor and ceil of a value clamped into [lo, hi] (NaN to lo), without a
// library call: they run for every row of every stitch.
inline double ClampIn(double v, int lo, int hi) {
  v = v > lo ? v : lo;
  return v < hi ? v : hi;
}
inline int FloorIn(double v, int lo, int hi) {
  v = ClampIn(v, lo, hi);
  const int i = static_cast<int>(v);
  return i - (v < i ? 1 : 0);
}
inline int CeilIn(double v, int lo, int hi) {
  v = ClampIn(v, lo, hi);
  const int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}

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
  // 1 / ux and 1 / uy, 0 where those are 0.
  double inverse_ux;
  double inverse_uy;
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
  shadow_.resize(width);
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
  const double ux = knot ? 1.0 : dx / length;
  const double uy = knot ? 0.0 : dy / length;
  const Axis axis{ax, ay, ux, uy, length, ux != 0 ? 1 / ux : 0.0, uy != 0 ? 1 / uy : 0.0};
  const int row_first = static_cast<int>(std::floor(top));
  const int row_last = std::min(static_cast<int>(std::ceil(bottom)), image_.height - 1);
  int touched_left = image_.width;
  int touched_right = 0;
  // The divisions every row would make, made once.
  const double slope = dy != 0 ? dx / dy : 0.0;
  const double half = dy != 0 ? reach * length / std::abs(dy) : 0.0;
  const double inverse_dx = dx != 0 ? 1 / dx : 0.0;
  const double reach2 = reach * reach;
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
      const double h = reach2 - (yc - ey) * (yc - ey);
      if (h >= 0) {
        const double w = std::sqrt(h);
        take(ex - w, ex + w);
      }
    }
    if (dy != 0) {
      const double cross = ax + (yc - ay) * slope;
      double band_from = cross - half;
      double band_to = cross + half;
      const double foot = (yc - ay) * dy;
      if (dx != 0) {
        // The foot of the perpendicular within the segment: 0 <= t <= 1.
        const double t0 = ax - foot * inverse_dx;
        const double t1 = ax + (length2 - foot) * inverse_dx;
        band_from = std::max(band_from, std::min(t0, t1));
        band_to = std::min(band_to, std::max(t0, t1));
      } else if (foot < 0 || foot > length2) {
        band_to = band_from - 1;
      }
      take(band_from, band_to);
    } else if (std::abs(yc - ay) <= reach) {
      take(std::min(ax, bx), std::max(ax, bx));
    }
    if (!(from <= to)) continue;
    const int first = CeilIn(from - 0.5, 0, image_.width);
    const int last = FloorIn(to - 0.5, -1, image_.width - 1);
    if (first > last) continue;
    Row(axis, row, first, last, color);
    touched_left = std::min(touched_left, first);
    touched_right = std::max(touched_right, last + 1);
  }
  if (touched_left < touched_right) Union(changed_, PixelRect{touched_left, row_first, touched_right, row_last + 1});
}

// The columns [from, to] of a row (offsets from its first) whose pixels the
// thread covers whole: on its body, at least half a pixel inside its edge.
// Narrower by a margin than the per-pixel figures make opaque, so filling
// them directly draws the very bytes those figures would.
struct WideThread::Interior {
  int from;
  int to;
};

WideThread::Interior WideThread::Body(const Axis& axis, double along0, double across0, int count) const {
  constexpr double kMargin = 1.0 / 64;
  // Below this the body is a pixel or two a row, not worth finding.
  constexpr double kLeastBody = 3.0;
  const double inner = radius_ - 0.5 - kMargin;
  Interior body{0, count - 1};
  if (inner < kLeastBody || axis.length <= 2 * kMargin) return Interior{count, count - 1};
  // lo <= start + i * step <= hi, narrowed into [from, to].
  auto keep = [&body, count](double start, double step, double inverse, double lo, double hi) {
    if (step == 0) {
      if (start < lo || start > hi) body.to = -1;
      return;
    }
    double a = (lo - start) * inverse;
    double b = (hi - start) * inverse;
    if (step < 0) std::swap(a, b);
    body.from = std::max(body.from, CeilIn(a, -1, count));
    body.to = std::min(body.to, FloorIn(b, -1, count));
  };
  keep(along0, axis.ux, axis.inverse_ux, kMargin, axis.length - kMargin);
  keep(across0, -axis.uy, -axis.inverse_uy, -inner, inner);
  // Empty: all of the row is edge.
  if (body.from > body.to) return Interior{count, count - 1};
  return body;
}

void WideThread::Row(const Axis& axis, int row, int first, int last, Colorref color) {
  const int count = last - first + 1;
  // Where the first pixel's centre lies from the stitch's start: along the
  // axis and across it. Both change by a constant from one column to the next.
  const double x = first + 0.5 - axis.ax;
  const double y = row + 0.5 - axis.ay;
  // Faded thread covers no pixel whole: all of it is edge.
  const Interior body =
      faded_ ? Interior{count, count - 1} : Body(axis, x * axis.ux + y * axis.uy, y * axis.ux - x * axis.uy, count);
  // Full coverage becomes this alpha.
  const auto opacity = static_cast<float>(faded_ ? kFadedOpacity : kOpaque);
  const auto along0 = static_cast<float>(x * axis.ux + y * axis.uy);
  const auto across0 = static_cast<float>(y * axis.ux - x * axis.uy);
  const auto step_along = static_cast<float>(axis.ux);
  const auto step_across = static_cast<float>(-axis.uy);
  const auto length = static_cast<float>(axis.length);
  const auto edge = static_cast<float>(radius_ + 0.5);
  std::uint8_t* alpha = alpha_.data();
  std::uint8_t* row_pixels = image_.pixels.data() +
                             (static_cast<std::size_t>(row) * image_.width + first) * RgbaImage::kBytesPerPixel;
  // The edges: the columns before the body and after it.
  const std::pair<int, int> edges[] = {{0, body.from}, {body.to + 1, count}};

  if (look_ == ViewLook::kFlat) {
    const int red = RedOf(color);
    const int green = GreenOf(color);
    const int blue = BlueOf(color);
    for (const auto& [from, to] : edges) {
      for (int i = from; i < to; ++i) {
        const float along = along0 + static_cast<float>(i) * step_along;
        const float across = across0 + static_cast<float>(i) * step_across;
        const float beyond = Max(Max(-along, along - length), 0.0f);
        const float distance = std::sqrt(across * across + beyond * beyond);
        const float coverage = Clamp01(edge - distance);
        alpha[i] = static_cast<std::uint8_t>(static_cast<int>(coverage * opacity + 0.5f));
      }
      std::uint8_t* p = row_pixels + static_cast<std::size_t>(from) * RgbaImage::kBytesPerPixel;
      for (int i = from; i < to; ++i, p += RgbaImage::kBytesPerPixel) {
        if (alpha[i] != 0) Over(p, red, green, blue, alpha[i]);
      }
    }
    const std::uint8_t opaque[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                   static_cast<std::uint8_t>(blue), kOpaque};
    std::uint32_t packed;
    std::memcpy(&packed, opaque, sizeof packed);
    std::uint8_t* p = row_pixels + static_cast<std::size_t>(body.from) * RgbaImage::kBytesPerPixel;
    for (int i = body.from; i <= body.to; ++i, p += RgbaImage::kBytesPerPixel) std::memcpy(p, &packed, sizeof packed);
    return;
  }

  // Realistic: per pixel a factor on the thread's colour (its value), a
  // share mixed towards white (the sheen) and the shadow on what lies under.
  const auto radius = static_cast<float>(radius_);
  const float inverse_r2 = 1.0f / (radius * radius);
  const float shadow_reach = radius + static_cast<float>(2 * radius_ * kShadowWidth);
  const float inverse_shadow = 1.0f / (shadow_reach - radius);
  const float shadow_share = kShadow * opacity / kOpaque;
  // A stitch shorter than the thread is wide is a knot: round, lit alike all over.
  const bool long_stitch = axis.length >= 2 * radius_;
  const float end_length = 2 * radius;
  const float inverse_end = 1.0f / end_length;
  const float colour[3] = {static_cast<float>(RedOf(color)), static_cast<float>(GreenOf(color)),
                           static_cast<float>(BlueOf(color))};
  std::uint8_t* shaded = colour_.data();
  // The thread's surface facing the viewer (1 on its axis, 0 at its edge)
  // and darker towards its ends: the lit colour of one pixel.
  auto shade = [&](float along, float distance2, std::uint8_t* out) {
    const float facing = std::sqrt(Max(1.0f - distance2 * inverse_r2, 0.0f));
    const float facing2 = facing * facing;
    const float facing4 = facing2 * facing2;
    const float inside = Clamp01(Min(along, length - along) * inverse_end);
    const float toward_end = 1.0f - inside;
    const float ends = long_stitch ? 1.0f - kEndShade * toward_end * toward_end : 1.0f;
    const float factor = (kAmbient + kDiffuse * facing) * ends;
    const float sheen = kSheen * facing2 * facing4 * ends;
    for (int c = 0; c < 3; ++c) {
      const float value = colour[c] * factor;
      const float lit = Min(value + (255.0f - value) * sheen, 255.0f);
      out[c] = static_cast<std::uint8_t>(static_cast<int>(lit + 0.5f));
    }
  };
  float* shadow = shadow_.data();
  std::uint8_t* sewn = sewn_.data() + static_cast<std::size_t>(row) * image_.width + first;
  for (const auto& [from, to] : edges) {
    for (int i = from; i < to; ++i) {
      const float along = along0 + static_cast<float>(i) * step_along;
      const float across = across0 + static_cast<float>(i) * step_across;
      const float beyond = Max(Max(-along, along - length), 0.0f);
      const float distance2 = across * across + beyond * beyond;
      const float distance = std::sqrt(distance2);
      const float coverage = Clamp01(edge - distance);
      alpha[i] = static_cast<std::uint8_t>(static_cast<int>(coverage * opacity + 0.5f));
      shadow[i] = shadow_share * Clamp01((shadow_reach - distance) * inverse_shadow);
      shade(along, distance2, shaded + i * 3);
    }
    std::uint8_t* p = row_pixels + static_cast<std::size_t>(from) * RgbaImage::kBytesPerPixel;
    for (int i = from; i < to; ++i, p += RgbaImage::kBytesPerPixel) {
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
  // The body: opaque, so no shadow shows and the pixel is the lit colour.
  std::uint8_t* p = row_pixels + static_cast<std::size_t>(body.from) * RgbaImage::kBytesPerPixel;
  for (int i = body.from; i <= body.to; ++i, p += RgbaImage::kBytesPerPixel) {
    const float along = along0 + static_cast<float>(i) * step_along;
    const float across = across0 + static_cast<float>(i) * step_across;
    shade(along, across * across, p);
    p[3] = kOpaque;
    sewn[i] = kOpaque;
  }
}

PixelRect WideThread::TakeChanged() { return std::exchange(changed_, PixelRect{}); }

}  // namespace fenwix
