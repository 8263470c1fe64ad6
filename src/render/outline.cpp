/*
 * Lays a white halo under an RGBA picture. It copies the alpha plane and dilates it once for
 * pixels one step from sewn ones and twice for two steps. It then composites the halo under each
 * pixel, with opacity set by how close sewn coverage is.
 */
#include "render/outline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace fenwix {
namespace {

constexpr int kHaloLevel = 255;  // white, on each channel

// Each value becomes the largest of its 3 x 3 neighbourhood.
std::vector<std::uint8_t> Dilate(const std::vector<std::uint8_t>& plane, int width, int height) {
  // Separable max: a horizontal pass into rows, then a vertical pass over it. Clamped indices make
  // border pixels reuse their own row or column.
  std::vector<std::uint8_t> rows(plane.size());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = rows.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      out[x] = std::max({in[std::max(x - 1, 0)], in[x], in[std::min(x + 1, width - 1)]});
    }
  }
  std::vector<std::uint8_t> out(plane.size());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* up = rows.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * width;
    const std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * width;
    const std::uint8_t* down = rows.data() + static_cast<std::size_t>(std::min(y + 1, height - 1)) * width;
    std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) o[x] = std::max({up[x], row[x], down[x]});
  }
  return out;
}

// Rounds to the nearest level and clamps into 0..255.
std::uint8_t Byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

void AddLightOutline(RgbaImage& image) {
  const int width = image.width;
  const int height = image.height;
  const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0);
  // An empty image or a pixel buffer of the wrong size is left untouched.
  if (count == 0 || image.pixels.size() != count * RgbaImage::kBytesPerPixel) return;
  std::vector<std::uint8_t> alpha(count);
  for (std::size_t i = 0; i < count; ++i) alpha[i] = image.pixels[i * RgbaImage::kBytesPerPixel + 3];
  const std::vector<std::uint8_t> near = Dilate(alpha, width, height);
  const std::vector<std::uint8_t> farther = Dilate(near, width, height);
  for (std::size_t i = 0; i < count; ++i) {
    // A pixel beside a fully sewn one has reach 510, giving halo 510 * 102 / 130050 = 0.4. One
    // more step out, reach 255 gives 0.2, half as much.
    const int reach = std::max(2 * near[i], static_cast<int>(farther[i]));  // twice the halo's weight
    // With reach 0, the pixel and its neighbours are unsewn, so total would be 0; skipping avoids
    // dividing by it.
    if (reach == 0) continue;
    const double halo = reach * kOutlineAlpha / (2.0 * 255.0 * 255.0);
    std::uint8_t* p = image.pixels.data() + i * RgbaImage::kBytesPerPixel;
    const double a = p[3] / 255.0;
    // The picture over the halo, in straight alpha.
    const double below = (1.0 - a) * halo;
    const double total = a + below;
    // A transparent pixel with halo 0.4 becomes white at alpha 102, while a fully opaque pixel
    // keeps its colour, since below is 0.
    for (int c = 0; c < 3; ++c) p[c] = Byte((a * p[c] + below * kHaloLevel) / total);
    p[3] = Byte(total * 255.0);
  }
}

}  // namespace fenwix
