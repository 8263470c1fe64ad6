// A soft light halo around a thumbnail's sewn area. Thumbnails are
// transparent where nothing is sewn, so a dark thread over a dark file
// manager or Explorer theme would all but vanish; the halo gives it an edge
// to stand against.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace fenwix {

// The halo's opacity (of 255) beside a sewn pixel, and half of it one pixel
// further out: black thread then stands out at about 5:1 against the halo
// over a dark theme's #232629.
inline constexpr int kOutlineAlpha = 102;

// Lays a white halo under the picture (straight-alpha RGBA), fading out
// within two pixels of what is sewn. White laid under a picture shown over
// white changes nothing, so over white every pixel stays as it was, within
// one level of rounding. A picture with nothing sewn stays as it is.
void AddLightOutline(RgbaImage& image);

}  // namespace fenwix
