// The views' wide threads: each stitch a line of the thread's width with
// round ends, antialiased, in the flat look (one colour) or the realistic
// one (a round thread under light from the viewer). Internal to the render
// layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/surface.h"
#include "render/canvasdrawer.h"
#include "render/view.h"
#include "stitch/numeric.h"

namespace fenwix {

constexpr int kOpaque = 255;

// Rounds n / 255 for 0 <= n <= 255 * 255; equal to rounding half to even,
// since n / 255 never ends in exactly one half.
inline int Div255(int n) { return (n + 127) / 255; }

// Straight-alpha "over" of `source` (red, green, blue) at `alpha` onto the
// RGBA pixel `p`, any alpha and any pixel, without a branch: the exact
// quotients rounded half to even. In double precision each quotient is the
// true one correctly rounded, and no other quotient of these integers lies
// close enough to a half to be rounded the wrong way.
inline void OverAny(std::uint8_t* p, const std::uint8_t* source, int alpha) {
  const int below = p[3];
  // Scaled by 255 * 255: the source's share and what shows through it.
  const int top = alpha * kOpaque;
  const int rest = below * (kOpaque - alpha);
  const int total = top + rest;
  const double divisor = total > 0 ? total : 1;
  std::uint8_t out[4];
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>(RoundHalfEven((source[c] * top + p[c] * rest) / divisor));
  }
  out[3] = static_cast<std::uint8_t>(RoundHalfEven(total / static_cast<double>(kOpaque)));
  if (alpha != 0) std::memcpy(p, out, sizeof out);
}

// Straight-alpha "over" of (red, green, blue) at `alpha` onto the RGBA pixel
// `p`, rounded half to even. An opaque source or an empty pixel is a copy
// and an opaque pixel stays opaque, so only a translucent source over a
// translucent pixel needs the exact division.
inline void Over(std::uint8_t* p, int red, int green, int blue, int alpha) {
  if (alpha <= 0) return;
  // Decided before the pixel is read: most pixels of a thread are opaque.
  if (alpha >= kOpaque) {
    const std::uint8_t opaque[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                   static_cast<std::uint8_t>(blue), kOpaque};
    std::memcpy(p, opaque, sizeof opaque);
    return;
  }
  const int below = p[3];
  if (below == 0) {
    p[0] = static_cast<std::uint8_t>(red);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(blue);
    p[3] = static_cast<std::uint8_t>(alpha);
    return;
  }
  if (below == kOpaque) {
    const int rest = kOpaque - alpha;
    p[0] = static_cast<std::uint8_t>(Div255(red * alpha + p[0] * rest));
    p[1] = static_cast<std::uint8_t>(Div255(green * alpha + p[1] * rest));
    p[2] = static_cast<std::uint8_t>(Div255(blue * alpha + p[2] * rest));
    return;
  }
  const std::uint8_t source[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                  static_cast<std::uint8_t>(blue)};
  OverAny(p, source, alpha);
}

// The same for the rows of wide threads, where the source is most often
// opaque, or the pixel empty or opaque: those cases are chosen without
// branches (a pixel's kind varies too much along a row to be predicted), and
// `alpha` 0 leaves the pixel as it is.
inline void OverInRow(std::uint8_t* p, int red, int green, int blue, int alpha) {
  const int below = p[3];
  if (below != 0 && below != kOpaque && alpha != 0 && alpha != kOpaque) [[unlikely]] {
    Over(p, red, green, blue, alpha);
    return;
  }
  const int rest = kOpaque - alpha;
  const bool untouched = alpha == 0;
  const bool opaque_below = below == kOpaque;
  auto mix = [&](int source, int dest) {
    const int blended = Div255(source * alpha + dest * rest);
    return static_cast<std::uint8_t>(untouched ? dest : opaque_below ? blended : source);
  };
  p[0] = mix(red, p[0]);
  p[1] = mix(green, p[1]);
  p[2] = mix(blue, p[2]);
  p[3] = static_cast<std::uint8_t>(untouched || opaque_below ? below : alpha);
}

inline void Union(PixelRect& into, const PixelRect& add) {
  if (add.Empty()) return;
  if (into.Empty()) {
    into = add;
    return;
  }
  into = PixelRect{std::min(into.left, add.left), std::min(into.top, add.top), std::max(into.right, add.right),
                   std::max(into.bottom, add.bottom)};
}


// Draws stitches straight onto an RGBA picture (straight alpha) in sewing
// order. A stitch's rows are walked with their span's ends stepped from one
// row to the next (the stitch's band and its ends' reach, linear in the row).
// Where the processor has four-lane vectors, each row is drawn four pixels
// at a time, edge and middle alike: the distance to the axis, the coverage
// and (realistic) the shadow and light side by side, then composited without
// a branch but for translucent thread over a translucent pixel. Elsewhere
// the rows' edges are drawn a pixel at a time and their middle filled. The
// realistic look's shading comes from a small table per thread colour, so
// no pixel takes a power or a root for its light.
class WideThread final : public canvas::StitchSink {
 public:
  // `scale`: pixels a design unit; the design's origin falls at
  // (origin_x, origin_y) pixels; `radius`: half the thread's width in pixels.
  // Draws the rows [band_top, band_bottom) alone (all rows when they are
  // not given): a pixel's bytes do not depend on the band, so the bands of a
  // picture can be drawn apart.
  WideThread(RgbaImage& image, double scale, double origin_x, double origin_y, double radius, ViewLook look,
             int band_top = 0, int band_bottom = -1);

  // How far from a stitch's axis, in pixels, it can change a pixel.
  static double Reach(double radius, ViewLook look);

  void Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) override;

  // The part of the picture changed since the last call; resets it.
  PixelRect TakeChanged();

  // Stitches from now on drawn at kFadedOpacity of their opacity, or as sewn.
  void SetFaded(bool faded) { faded_ = faded; }

 private:
  struct Axis;
  struct Span;
  void FlatRow(const Axis& axis, const Span& span, Colorref color);
  void RealisticRow(const Axis& axis, const Span& span, const std::uint32_t* shades);
  // The realistic look's lit colours of one thread colour (kShadeLevels),
  // made once for each colour drawn.
  const std::uint32_t* Shades(Colorref color);

  RgbaImage& image_;
  double scale_;
  double origin_x_;
  double origin_y_;
  double radius_;
  ViewLook look_;
  bool faded_ = false;
  int band_top_;
  int band_bottom_;
  double reach_;  // beyond this from the axis a pixel's centre is untouched
  // Realistic look: how much of each pixel of the band is sewn, so shadows
  // fall on thread and never on the background.
  std::vector<std::uint8_t> sewn_;
  // The shade tables of the colours drawn so far (at most one a thread slot).
  std::vector<std::pair<Colorref, std::vector<std::uint32_t>>> shades_;
  // One row's figures, computed side by side (so the loop vectorises)
  // before they are composited: alpha, the shadow's share kept, the shade.
  std::vector<std::uint8_t> alpha_;
  std::vector<std::uint8_t> keep_;
  std::vector<std::int32_t> level_;
  PixelRect changed_;
};

}  // namespace fenwix
