/*
 * Bridges KIO and the engine: ThumbnailSide turns the requested box into the side to ask the
 * engine for, and ToQImage copies the engine's RGBA bytes row by row into an ARGB32 QImage.
 */
#include "kde/thumbnailimage.h"

#include <algorithm>
#include <cstddef>

#include "render/renderer.h"

namespace fenwix::kde {

int ThumbnailSide(QSize target) {
  // For a 300x200 box the shorter side, 200, is asked for, as long as it lies within the clamp's
  // limits.
  return std::clamp(std::min(target.width(), target.height()), kMinThumbnailSize, kMaxThumbnailRequest);
}

QImage ToQImage(const RgbaImage& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxThumbnailSide ||
      picture.height > kMaxThumbnailSide) {
    return {};
  }
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * RgbaImage::kBytesPerPixel;
  if (picture.pixels.size() != row_bytes * static_cast<std::size_t>(picture.height)) return {};
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  if (image.isNull()) return {};  // no memory for it
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.pixels.data() + row_bytes * static_cast<std::size_t>(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.width; ++x, in += RgbaImage::kBytesPerPixel) {
      // qRgba packs the R, G, B and A bytes into the QRgb word that Format_ARGB32 keeps per pixel.
      out[x] = qRgba(in[0], in[1], in[2], in[3]);
    }
  }
  return image;
}

}  // namespace fenwix::kde
