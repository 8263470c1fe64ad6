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
  // Scaled by 255 * 255: the source's share and what shows through it.
  const std::int64_t top = std::int64_t{alpha} * kOpaque;
  const std::int64_t rest = std::int64_t{below} * (kOpaque - alpha);
  const std::int64_t total = top + rest;
  auto mix = [&](int source, int dest) {
    return static_cast<std::uint8_t>(RoundDivHalfEven(source * top + dest * rest, total));
  };
  p[0] = mix(red, p[0]);
  p[1] = mix(green, p[1]);
  p[2] = mix(blue, p[2]);
  p[3] = static_cast<std::uint8_t>(RoundDivHalfEven(total, kOpaque));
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
// order. Per row only the columns the stitch can reach are visited; the
// coverage comes from the distance to the stitch's axis, which is linear
// along a row, so the inner loops have no division and vectorise.
class WideThread final : public canvas::StitchSink {
 public:
  // `scale`: pixels a design unit; the design's origin falls at
  // (origin_x, origin_y) pixels; `radius`: half the thread's width in pixels.
  WideThread(RgbaImage& image, double scale, double origin_x, double origin_y, double radius, ViewLook look);

  void Stitch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colorref color) override;

  // The part of the picture changed since the last call; resets it.
  PixelRect TakeChanged();

  // Stitches from now on drawn at kFadedOpacity of their opacity, or as sewn.
  void SetFaded(bool faded) { faded_ = faded; }

 private:
  struct Axis;
  struct Interior;
  Interior Body(const Axis& axis, double along0, double across0, int count) const;
  void Row(const Axis& axis, int row, int first, int last, Colorref color);

  RgbaImage& image_;
  double scale_;
  double origin_x_;
  double origin_y_;
  double radius_;
  ViewLook look_;
  bool faded_ = false;
  double reach_;  // beyond this from the axis a pixel's centre is untouched
  // Realistic look: how much of each pixel is sewn, so shadows fall on
  // thread and never on the background.
  std::vector<std::uint8_t> sewn_;
  // One row's figures, reused.
  std::vector<float> shadow_;
  std::vector<std::uint8_t> alpha_;
  std::vector<std::uint8_t> colour_;
  PixelRect changed_;
};

}  // namespace fenwix
