#include "render/widethread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "stitch/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The shade tables: the light across a thread in steps of its squared
// distance from the axis (radius squared in kFacingSteps), times the
// darkening towards its ends in kEndSteps (one thread width in steps).
constexpr int kFacingSteps = 128;
constexpr int kEndSteps = 32;
constexpr int kShadeLevels = (kFacingSteps + 1) * (kEndSteps + 1);

// Pixels whose centres lie this close to a span's computed end are visited
// too: they draw nothing, and rounding cannot leave out one that does.
constexpr double kSpanSlack = 1.0e-6;
// The pixels filled whole lie this far inside the thread's edge and its ends,
// so that the per-pixel figures in float would make them opaque as well.
constexpr double kBodyMargin = 1.0 / 64;

#if defined(__SSE2__)
// The flat look's rows are drawn four pixels at a time, edge and middle
// alike: a row of a thread is most often a few pixels, where finding its
// opaque middle and looping over its edges cost more than they save.
constexpr int kBlock = 4;
#endif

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
};

namespace {

// The columns of a row whose centres lie within `lo`..`hi` of a linear
// measure of the stitch (across or along its axis): both ends are linear in
// the row, so they are stepped, not solved for each row. A measure that does
// not change along a row holds for all of it or none.
class Slab {
 public:
  // The measure at (x, y) is p * (x - ax) + q * (y - ay).
  Slab(double p, double q, double ax, double ay, double lo, double hi) : q_(q), ay_(ay), lo_(lo), hi_(hi) {
    if (p == 0) return;
    across_ = true;
    const double inverse = 1 / p;
    from0_ = ax + (lo + q * ay) * inverse;
    to0_ = ax + (hi + q * ay) * inverse;
    slope_ = -q * inverse;
    if (p < 0) std::swap(from0_, to0_);
  }

  // Narrows [from, to] (pixel-centre coordinates) on the row centred at yc.
  void Narrow(double yc, double& from, double& to) const {
    if (!across_) {
      const double v = q_ * (yc - ay_);
      if (v < lo_ - kSpanSlack || v > hi_ + kSpanSlack) to = -std::numeric_limits<double>::infinity();
      return;
    }
    from = std::max(from, from0_ + yc * slope_);
    to = std::min(to, to0_ + yc * slope_);
  }

 private:
  double q_;
  double ay_;
  double lo_;
  double hi_;
  bool across_ = false;
  double from0_ = 0;
  double to0_ = 0;
  double slope_ = 0;
};

}  // namespace

// One row of a stitch: the columns [first, last] visited, of which
// [body_from, body_to] are covered whole (empty when body_to < body_from);
// where the first column's centre lies along the axis and across it, and
// how both change a column.
struct WideThread::Span {
  int row;
  int first;
  int last;
  int body_from;
  int body_to;
  float along0;
  float across0;
  float step_along;
  float step_across;
};

WideThread::WideThread(RgbaImage& image, double scale, double origin_x, double origin_y, double radius,
                       ViewLook look, int band_top, int band_bottom)
    : image_(image),
      scale_(scale),
      origin_x_(origin_x),
      origin_y_(origin_y),
      radius_(radius),
      look_(look),
      band_top_(std::clamp(band_top, 0, image.height)),
      band_bottom_(band_bottom < 0 ? image.height : std::clamp(band_bottom, band_top_, image.height)),
      reach_(Reach(radius, look)) {
  if (look_ == ViewLook::kRealistic) {
    sewn_.assign(static_cast<std::size_t>(image.width) * (band_bottom_ - band_top_), 0);
    keep_.resize(static_cast<std::size_t>(image.width));
    level_.resize(static_cast<std::size_t>(image.width));
  }
  alpha_.resize(static_cast<std::size_t>(image.width));
}

#if defined(__SSE2__)
namespace {

// The flat look's alpha of a stitch's pixels four at a time, as 32-bit
// lanes: the same figures as the one-pixel loop's, in the same order. What
// holds for the whole stitch is set up once.
class Coverage4 {
 public:
  Coverage4(float step_along, float step_across, float length, float edge, float opacity)
      : step_along_(_mm_set1_ps(step_along)),
        step_across_(_mm_set1_ps(step_across)),
        length_(_mm_set1_ps(length)),
        edge_(_mm_set1_ps(edge)),
        opacity_(_mm_set1_ps(opacity)) {}

  // Pixels i..i+3 of a row whose pixel 0 lies `a0` along the axis and `c0`
  // across it.
  __m128i At(float a0, float c0, int i) const {
    const __m128 index = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), _mm_setr_ps(0, 1, 2, 3));
    const __m128 along = _mm_add_ps(_mm_set1_ps(a0), _mm_mul_ps(index, step_along_));
    const __m128 across = _mm_add_ps(_mm_set1_ps(c0), _mm_mul_ps(index, step_across_));
    const __m128 zero = _mm_setzero_ps();
    const __m128 beyond = _mm_max_ps(_mm_max_ps(_mm_sub_ps(along, length_), _mm_sub_ps(zero, along)), zero);
    const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(across, across), _mm_mul_ps(beyond, beyond)));
    const __m128 share = _mm_min_ps(_mm_max_ps(_mm_sub_ps(edge_, distance), zero), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(share, opacity_), _mm_set1_ps(0.5f)));
  }

 private:
  __m128 step_along_;
  __m128 step_across_;
  __m128 length_;
  __m128 edge_;
  __m128 opacity_;
};

// OverInRow of four pixels of one colour at once, without a branch: `alpha`
// in 32-bit lanes (0 leaves a pixel as it is), `source` the colour's bytes
// with alpha 255 in each lane, `source16` the same widened to 16 bits for
// two pixels. A translucent pixel under translucent thread is rare; those
// blocks are composited one pixel at a time.
inline void OverFour(std::uint8_t* p, __m128i alpha, __m128i source, __m128i source16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  const __m128i translucent = _mm_set1_epi32(kOpaque - 1);
  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i below = _mm_srli_epi32(pixels, 24);
  // 1 <= v <= 254, as v - 1 < 254 without sign: (v - 1) and 254 both fit in 31 bits.
  auto partial = [&](__m128i v) {
    const __m128i shifted = _mm_sub_epi32(v, one);
    return _mm_and_si128(_mm_cmplt_epi32(shifted, translucent), _mm_cmpgt_epi32(v, zero));
  };
  if (_mm_movemask_epi8(_mm_and_si128(partial(below), partial(alpha))) != 0) [[unlikely]] {
    alignas(16) std::int32_t a[kBlock];
    alignas(16) std::uint8_t colour[kBlock * RgbaImage::kBytesPerPixel];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), alpha);
    _mm_store_si128(reinterpret_cast<__m128i*>(colour), source);
    for (int k = 0; k < kBlock; ++k) OverAny(p + k * RgbaImage::kBytesPerPixel, colour, a[k]);
    return;
  }
  // Each lane's alpha in all four 16-bit channels of its pixel.
  const __m128i doubled = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
  const __m128i alpha_lo = _mm_unpacklo_epi32(doubled, doubled);
  const __m128i alpha_hi = _mm_unpackhi_epi32(doubled, doubled);
  const __m128i full = _mm_set1_epi16(kOpaque);
  const __m128i half = _mm_set1_epi16(128);
  // Div255(source * alpha + below * (255 - alpha)), exact for every value
  // up to 255 * 255: (n + 128 + ((n + 128) >> 8)) >> 8.
  auto blend = [&](__m128i dest, __m128i a) {
    __m128i n = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(source16, a), _mm_mullo_epi16(dest, _mm_sub_epi16(full, a))),
                              half);
    return _mm_srli_epi16(_mm_add_epi16(n, _mm_srli_epi16(n, 8)), 8);
  };
  const __m128i blended = _mm_packus_epi16(blend(_mm_unpacklo_epi8(pixels, zero), alpha_lo),
                                           blend(_mm_unpackhi_epi8(pixels, zero), alpha_hi));
  // Over an opaque pixel the blend (whose alpha is 255); over an empty one,
  // or as opaque thread, the thread's colour at its alpha.
  const __m128i colour_mask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i own = _mm_or_si128(_mm_and_si128(source, colour_mask), _mm_slli_epi32(alpha, 24));
  const __m128i opaque_below = _mm_cmpeq_epi32(below, _mm_set1_epi32(kOpaque));
  __m128i out = _mm_or_si128(_mm_and_si128(opaque_below, blended), _mm_andnot_si128(opaque_below, own));
  const __m128i untouched = _mm_cmpeq_epi32(alpha, zero);
  out = _mm_or_si128(_mm_and_si128(untouched, pixels), _mm_andnot_si128(untouched, out));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// The flat look of one stitch drawn in blocks: its colour and coverage set
// up once, its rows drawn one call each.
class FlatBlocks {
 public:
  FlatBlocks(const Coverage4& coverage, Colorref color) : coverage_(coverage) {
    bytes_[0] = static_cast<std::uint8_t>(RedOf(color));
    bytes_[1] = static_cast<std::uint8_t>(GreenOf(color));
    bytes_[2] = static_cast<std::uint8_t>(BlueOf(color));
    bytes_[3] = kOpaque;
    std::int32_t packed;
    std::memcpy(&packed, bytes_, sizeof packed);
    source_ = _mm_set1_epi32(packed);
    source16_ = _mm_unpacklo_epi8(source_, _mm_setzero_si128());
  }

  // Pixels [0, count) from `row` (pixel 0 at `first` in a picture `width`
  // wide), pixel 0 lying `a0` along the axis and `c0` across it.
  void Row(std::uint8_t* row, int first, int count, int width, float a0, float c0) const {
    // A block reaching past the picture's right edge would touch the next
    // row, which may be another band's: that block is drawn a pixel at a time.
    const int room = width - first;
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int i = 0; i < count; i += kBlock) {
      // Lanes past the span draw nothing.
      const __m128i alpha =
          _mm_and_si128(coverage_.At(a0, c0, i), _mm_cmplt_epi32(lanes, _mm_set1_epi32(count - i)));
      std::uint8_t* p = row + static_cast<std::size_t>(i) * RgbaImage::kBytesPerPixel;
      if (i + kBlock > room) [[unlikely]] {
        alignas(16) std::int32_t a[kBlock];
        _mm_store_si128(reinterpret_cast<__m128i*>(a), alpha);
        for (int k = 0; k < count - i; ++k) OverAny(p + k * RgbaImage::kBytesPerPixel, bytes_, a[k]);
        return;
      }
      OverFour(p, alpha, source_, source16_);
    }
  }

 private:
  const Coverage4& coverage_;
  std::uint8_t bytes_[RgbaImage::kBytesPerPixel];
  __m128i source_;
  __m128i source16_;
};

}  // namespace
#endif

double WideThread::Reach(double radius, ViewLook look) {
  return radius + 0.5 + (look == ViewLook::kRealistic ? 2 * radius * kShadowWidth : 0.0);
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
  const double top = std::max(std::min(ay, by) - reach, static_cast<double>(band_top_));
  const double bottom = std::min(std::max(ay, by) + reach, static_cast<double>(band_bottom_));
  const double left = std::max(std::min(ax, bx) - reach, 0.0);
  const double right = std::min(std::max(ax, bx) + reach, static_cast<double>(image_.width));
  if (top >= bottom || left >= right) return;

  const double dx = bx - ax;
  const double dy = by - ay;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double ux = knot ? 1.0 : dx / length;
  const double uy = knot ? 0.0 : dy / length;
  const Axis axis{ax, ay, ux, uy, length};
  // Visited: within reach across the axis and from reach before its start
  // to reach beyond its end (the corners past the round ends draw nothing).
  const Slab across(-uy, ux, ax, ay, -reach - kSpanSlack, reach + kSpanSlack);
  const Slab along(ux, uy, ax, ay, -reach - kSpanSlack, length + reach + kSpanSlack);
  // Covered whole: half a pixel inside the thread's edge, between its ends.
  const double inner = radius_ - 0.5 - kBodyMargin;
  const bool has_body = !faded_ && inner > 0 && length > 2 * kBodyMargin;
  const Slab body_across(-uy, ux, ax, ay, -inner, inner);
  const Slab body_along(ux, uy, ax, ay, kBodyMargin, length - kBodyMargin);
  const std::uint32_t* shades = look_ == ViewLook::kRealistic ? Shades(color) : nullptr;

  const int row_first = static_cast<int>(std::floor(top));
  const int row_last = std::min(static_cast<int>(std::ceil(bottom)), band_bottom_ - 1);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  int touched_left = image_.width;
  int touched_right = 0;
  // Walks the rows' visited spans: draw(row, first, last, along, across),
  // with where pixel `first` lies along the axis and across it.
  auto rows = [&](auto&& draw) {
    for (int row = row_first; row <= row_last; ++row) {
      const double yc = row + 0.5;
      double from = left - 1;
      double to = right + 1;
      across.Narrow(yc, from, to);
      along.Narrow(yc, from, to);
      if (!(from <= to)) continue;
      const int first = CeilIn(from - 0.5, 0, image_.width);
      const int last = FloorIn(to - 0.5, -1, image_.width - 1);
      if (first > last) continue;
      const double x = first + 0.5 - ax;
      const double y = yc - ay;
      draw(row, first, last, static_cast<float>(x * ux + y * uy), static_cast<float>(y * ux - x * uy));
      touched_left = std::min(touched_left, first);
      touched_right = std::max(touched_right, last + 1);
    }
  };
#if defined(__SSE2__)
  if (look_ == ViewLook::kFlat) {
    const Coverage4 coverage(static_cast<float>(ux), static_cast<float>(-uy), static_cast<float>(length),
                             static_cast<float>(radius_ + 0.5),
                             static_cast<float>(faded_ ? kFadedOpacity : kOpaque));
    const FlatBlocks blocks(coverage, color);
    std::uint8_t* const pixels = image_.pixels.data();
    const int width = image_.width;
    rows([&](int row, int first, int last, float along0, float across0) {
      blocks.Row(pixels + (static_cast<std::size_t>(row) * width + first) * RgbaImage::kBytesPerPixel, first,
                 last - first + 1, width, along0, across0);
    });
    if (touched_left < touched_right) Union(changed_, PixelRect{touched_left, row_first, touched_right, row_last + 1});
    return;
  }
#endif
  rows([&](int row, int first, int last, float along0, float across0) {
    int body_from = last + 1;
    int body_to = last;
    if (has_body) {
      const double yc = row + 0.5;
      double inside_from = -kInfinity;
      double inside_to = kInfinity;
      body_across.Narrow(yc, inside_from, inside_to);
      body_along.Narrow(yc, inside_from, inside_to);
      if (inside_from <= inside_to) {
        body_from = std::max(CeilIn(inside_from - 0.5, first, last + 1), first);
        body_to = std::min(FloorIn(inside_to - 0.5, first - 1, last), last);
        if (body_from > body_to) {
          body_from = last + 1;
          body_to = last;
        }
      }
    }
    const Span span{row,      first,    last, body_from, body_to, along0, across0, static_cast<float>(ux),
                    static_cast<float>(-uy)};
    if (shades != nullptr) {
      RealisticRow(axis, span, shades);
    } else {
      FlatRow(axis, span, color);
    }
  });
  if (touched_left < touched_right) Union(changed_, PixelRect{touched_left, row_first, touched_right, row_last + 1});
}

void WideThread::FlatRow(const Axis& axis, const Span& span, Colorref color) {
  const int red = RedOf(color);
  const int green = GreenOf(color);
  const int blue = BlueOf(color);
  const auto length = static_cast<float>(axis.length);
  const auto edge = static_cast<float>(radius_ + 0.5);
  const auto opacity = static_cast<float>(faded_ ? kFadedOpacity : kOpaque);
  std::uint8_t* row_pixels =
      image_.pixels.data() + (static_cast<std::size_t>(span.row) * image_.width + span.first) * RgbaImage::kBytesPerPixel;
  std::uint8_t* alpha = alpha_.data();
  auto edge_pixels = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const float along = span.along0 + static_cast<float>(i) * span.step_along;
      const float across = span.across0 + static_cast<float>(i) * span.step_across;
      const float beyond = Max(Max(-along, along - length), 0.0f);
      const float distance = std::sqrt(across * across + beyond * beyond);
      alpha[i] = static_cast<std::uint8_t>(static_cast<int>(Clamp01(edge - distance) * opacity + 0.5f));
    }
    // Copies again: what is captured would be read after every byte stored.
    const int r = red, g = green, b = blue;
    const std::uint8_t* __restrict alphas = alpha;
    std::uint8_t* __restrict p = row_pixels + static_cast<std::size_t>(from) * RgbaImage::kBytesPerPixel;
    for (int i = from; i < to; ++i, p += RgbaImage::kBytesPerPixel) OverInRow(p, r, g, b, alphas[i]);
  };
  const int body_from = span.body_from - span.first;
  const int body_to = span.body_to - span.first;
  edge_pixels(0, body_from);
  if (body_from <= body_to) {
    const std::uint8_t opaque[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                   static_cast<std::uint8_t>(blue), kOpaque};
    std::uint32_t packed;
    std::memcpy(&packed, opaque, sizeof packed);
    std::uint8_t* p = row_pixels + static_cast<std::size_t>(body_from) * RgbaImage::kBytesPerPixel;
    for (int i = body_from; i <= body_to; ++i, p += RgbaImage::kBytesPerPixel) std::memcpy(p, &packed, sizeof packed);
    edge_pixels(body_to + 1, span.last - span.first + 1);
  }
}


const std::uint32_t* WideThread::Shades(Colorref color) {
  for (const auto& [known, table] : shades_) {
    if (known == color) return table.data();
  }
  // Per level a factor on the thread's colour (its value) and a share mixed
  // towards white (the sheen): the surface facing the viewer is 1 on the
  // axis and 0 at the edge, and the ends are darker.
  std::vector<std::uint32_t> table(kShadeLevels);
  const float colour[3] = {static_cast<float>(RedOf(color)), static_cast<float>(GreenOf(color)),
                           static_cast<float>(BlueOf(color))};
  for (int e = 0; e <= kEndSteps; ++e) {
    const float toward_end = 1.0f - static_cast<float>(e) / kEndSteps;
    const float ends = 1.0f - kEndShade * toward_end * toward_end;
    for (int f = 0; f <= kFacingSteps; ++f) {
      const float facing = std::sqrt(1.0f - static_cast<float>(f) / kFacingSteps);
      const float facing2 = facing * facing;
      const float factor = (kAmbient + kDiffuse * facing) * ends;
      const float sheen = kSheen * facing2 * facing2 * facing2 * ends;
      std::uint8_t lit[RgbaImage::kBytesPerPixel] = {0, 0, 0, kOpaque};
      for (int c = 0; c < 3; ++c) {
        const float value = colour[c] * factor;
        lit[c] = static_cast<std::uint8_t>(static_cast<int>(Min(value + (255.0f - value) * sheen, 255.0f) + 0.5f));
      }
      std::memcpy(&table[static_cast<std::size_t>(e) * (kFacingSteps + 1) + f], lit, sizeof lit);
    }
  }
  shades_.emplace_back(color, std::move(table));
  return shades_.back().second.data();
}

void WideThread::RealisticRow(const Axis& axis, const Span& span, const std::uint32_t* shades) {
  const auto length = static_cast<float>(axis.length);
  const auto edge = static_cast<float>(radius_ + 0.5);
  const auto opacity = static_cast<float>(faded_ ? kFadedOpacity : kOpaque);
  const auto radius = static_cast<float>(radius_);
  const float facing_steps = kFacingSteps / (radius * radius);
  const float shadow_reach = radius + static_cast<float>(2 * radius_ * kShadowWidth);
  const float inverse_shadow = 1.0f / (shadow_reach - radius);
  const float shadow_share = kShadow * opacity / kOpaque;
  // A stitch shorter than the thread is wide is a knot: round, lit alike all over.
  const bool long_stitch = axis.length >= 2 * radius_;
  const float end_steps = long_stitch ? kEndSteps / (2 * radius) : 0.0f;
  const float unlit_end = long_stitch ? 0.0f : kEndSteps;
  std::uint8_t* row_pixels =
      image_.pixels.data() + (static_cast<std::size_t>(span.row) * image_.width + span.first) * RgbaImage::kBytesPerPixel;
  std::uint8_t* sewn = sewn_.data() + static_cast<std::size_t>(span.row - band_top_) * image_.width + span.first;
  // The shade table's level at a pixel `along` the axis, `distance2` from it squared.
  auto level_at = [&](float along, float distance2) {
    const float f = Min(distance2 * facing_steps, static_cast<float>(kFacingSteps));
    const float e = Min(Min(along, length - along) * end_steps + unlit_end, static_cast<float>(kEndSteps));
    return static_cast<int>(Max(e, 0.0f) + 0.5f) * (kFacingSteps + 1) + static_cast<int>(f + 0.5f);
  };
#if defined(__SSE2__)
  // Four pixels at a time, edge and middle alike, as the flat look: the
  // figures side by side, then each pixel shaded, lit and composited.
  {
    const int count = span.last - span.first + 1;
    const int room = image_.width - span.first;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 v_length = _mm_set1_ps(length);
    const __m128 v_edge = _mm_set1_ps(edge);
    const __m128 v_opacity = _mm_set1_ps(opacity);
    const __m128 v_share = _mm_set1_ps(shadow_share);
    const __m128 v_far = _mm_set1_ps(shadow_reach);
    const __m128 v_fade = _mm_set1_ps(inverse_shadow);
    const __m128 v_facing = _mm_set1_ps(facing_steps);
    const __m128 v_end = _mm_set1_ps(end_steps);
    const __m128 v_unlit = _mm_set1_ps(unlit_end);
    const __m128 most_facing = _mm_set1_ps(static_cast<float>(kFacingSteps));
    const __m128 most_end = _mm_set1_ps(static_cast<float>(kEndSteps));
    const __m128i opaque = _mm_set1_epi32(kOpaque);
    for (int i = 0; i < count; i += kBlock) {
      const __m128 index = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), _mm_setr_ps(0, 1, 2, 3));
      const __m128 along = _mm_add_ps(_mm_set1_ps(span.along0), _mm_mul_ps(index, _mm_set1_ps(span.step_along)));
      const __m128 across = _mm_add_ps(_mm_set1_ps(span.across0), _mm_mul_ps(index, _mm_set1_ps(span.step_across)));
      const __m128 beyond = _mm_max_ps(_mm_max_ps(_mm_sub_ps(along, v_length), _mm_sub_ps(zero, along)), zero);
      const __m128 distance2 = _mm_add_ps(_mm_mul_ps(across, across), _mm_mul_ps(beyond, beyond));
      const __m128 distance = _mm_sqrt_ps(distance2);
      const __m128i covered = _mm_cvttps_epi32(
          _mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(v_edge, distance), zero), one), v_opacity), half));
      // The shadow shows only where the thread does not cover the pixel whole.
      const __m128 shows = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(covered, opaque)), v_share);
      const __m128 shadow =
          _mm_mul_ps(shows, _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(v_far, distance), v_fade), zero), one));
      const __m128 f = _mm_min_ps(_mm_mul_ps(distance2, v_facing), most_facing);
      const __m128 e = _mm_min_ps(
          _mm_add_ps(_mm_mul_ps(_mm_min_ps(along, _mm_sub_ps(v_length, along)), v_end), v_unlit), most_end);
      alignas(16) std::int32_t a[kBlock];
      alignas(16) float shade_share[kBlock];
      alignas(16) std::int32_t ends[kBlock];
      alignas(16) std::int32_t facing[kBlock];
      _mm_store_si128(reinterpret_cast<__m128i*>(a), covered);
      _mm_store_ps(shade_share, shadow);
      _mm_store_si128(reinterpret_cast<__m128i*>(ends), _mm_cvttps_epi32(_mm_add_ps(_mm_max_ps(e, zero), half)));
      _mm_store_si128(reinterpret_cast<__m128i*>(facing), _mm_cvttps_epi32(_mm_add_ps(f, half)));
      const int lanes = std::min(kBlock, std::min(count, room) - i);
      std::uint8_t* p = row_pixels + static_cast<std::size_t>(i) * RgbaImage::kBytesPerPixel;
      for (int k = 0; k < lanes; ++k, p += RgbaImage::kBytesPerPixel) {
        std::uint8_t& sewn_here = sewn[i + k];
        const int kept = kOpaque - static_cast<int>(shade_share[k] * static_cast<float>(sewn_here) + 0.5f);
        p[0] = static_cast<std::uint8_t>(Div255(p[0] * kept));
        p[1] = static_cast<std::uint8_t>(Div255(p[1] * kept));
        p[2] = static_cast<std::uint8_t>(Div255(p[2] * kept));
        std::uint8_t colour[RgbaImage::kBytesPerPixel];
        std::memcpy(colour, &shades[ends[k] * (kFacingSteps + 1) + facing[k]], sizeof colour);
        OverInRow(p, colour[0], colour[1], colour[2], a[k]);
        sewn_here = std::max(sewn_here, static_cast<std::uint8_t>(a[k]));
      }
    }
    return;
  }
#endif
  std::uint8_t* alpha = alpha_.data();
  std::uint8_t* keep = keep_.data();
  std::int32_t* level = level_.data();
  const float along0 = span.along0;
  const float across0 = span.across0;
  const float step_along = span.step_along;
  const float step_across = span.step_across;
  auto edge_pixels = [&](int from, int to) {
    // Copies apart from all else, so that no figure is read again after
    // each byte stored and the loop vectorises.
    std::uint8_t* __restrict alpha_out = alpha;
    std::uint8_t* __restrict keep_out = keep;
    std::int32_t* __restrict level_out = level;
    const std::uint8_t* __restrict sewn_in = sewn;
    const float a0 = along0, c0 = across0, sa = step_along, sc = step_across, len = length, rim = edge;
    const float full = opacity, share = shadow_share, far = shadow_reach, fade = inverse_shadow;
    const float fs = facing_steps, es = end_steps, unlit = unlit_end;
    for (int i = from; i < to; ++i) {
      const float along = a0 + static_cast<float>(i) * sa;
      const float across = c0 + static_cast<float>(i) * sc;
      const float beyond = Max(Max(-along, along - len), 0.0f);
      const float distance2 = across * across + beyond * beyond;
      const float distance = std::sqrt(distance2);
      const int covered = static_cast<int>(Clamp01(rim - distance) * full + 0.5f);
      // The shadow darkens only the sewn share of the pixel, so fabric
      // stays as it is (keep 255: no change), and none shows under opaque
      // thread.
      const float shows = share * static_cast<float>(covered != kOpaque);
      const float shadow = shows * Clamp01((far - distance) * fade);
      alpha_out[i] = static_cast<std::uint8_t>(covered);
      keep_out[i] = static_cast<std::uint8_t>(kOpaque - static_cast<int>(shadow * static_cast<float>(sewn_in[i]) + 0.5f));
      const float f = Min(distance2 * fs, static_cast<float>(kFacingSteps));
      const float e = Min(Min(along, len - along) * es + unlit, static_cast<float>(kEndSteps));
      level_out[i] = static_cast<int>(Max(e, 0.0f) + 0.5f) * (kFacingSteps + 1) + static_cast<int>(f + 0.5f);
    }
    const std::uint8_t* __restrict alphas = alpha;
    const std::uint8_t* __restrict keeps = keep;
    const std::int32_t* __restrict levels = level;
    const std::uint32_t* __restrict lit = shades;
    std::uint8_t* __restrict sewn_out = sewn;
    std::uint8_t* __restrict p = row_pixels + static_cast<std::size_t>(from) * RgbaImage::kBytesPerPixel;
    for (int i = from; i < to; ++i, p += RgbaImage::kBytesPerPixel) {
      const int kept = keeps[i];
      p[0] = static_cast<std::uint8_t>(Div255(p[0] * kept));
      p[1] = static_cast<std::uint8_t>(Div255(p[1] * kept));
      p[2] = static_cast<std::uint8_t>(Div255(p[2] * kept));
      std::uint8_t colour[RgbaImage::kBytesPerPixel];
      std::memcpy(colour, &lit[levels[i]], sizeof colour);
      OverInRow(p, colour[0], colour[1], colour[2], alphas[i]);
      sewn_out[i] = std::max(sewn_out[i], alphas[i]);
    }
  };
  const int body_from = span.body_from - span.first;
  const int body_to = span.body_to - span.first;
  edge_pixels(0, body_from);
  if (body_from <= body_to) {
    // Opaque: no shadow shows, and the pixel is the lit colour.
    for (int i = body_from; i <= body_to; ++i) {
      const float along = span.along0 + static_cast<float>(i) * span.step_along;
      const float across = span.across0 + static_cast<float>(i) * span.step_across;
      level[i] = level_at(along, across * across);
    }
    std::uint8_t* p = row_pixels + static_cast<std::size_t>(body_from) * RgbaImage::kBytesPerPixel;
    for (int i = body_from; i <= body_to; ++i, p += RgbaImage::kBytesPerPixel) {
      std::memcpy(p, &shades[level[i]], RgbaImage::kBytesPerPixel);
    }
    std::memset(sewn + body_from, kOpaque, static_cast<std::size_t>(body_to - body_from + 1));
    edge_pixels(body_to + 1, span.last - span.first + 1);
  }
}

PixelRect WideThread::TakeChanged() { return std::exchange(changed_, PixelRect{}); }

}  // namespace fenwix
