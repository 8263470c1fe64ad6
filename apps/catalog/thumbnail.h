// One design's thumbnail for the catalogue: the only place that asks the
// engine for the picture.
#pragma once

#include <filesystem>

#include "platform/png.h"
#include "platform/surface.h"
#include "preview/preview.h"
#include "render/canvasscratch.h"
#include "render/renderer.h"

namespace fenwix::catalog {

inline constexpr int kDefaultThumbnailSize = 256;

// Writes thumbnails, keeping its canvas and encoder from one to the next:
// one for each thread.
class ThumbnailWriter {
 public:
  // Previews the design and, when that succeeds, writes its thumbnail
  // picture (longer side min(size, kMaxThumbnailSide), transparent where
  // nothing is sewn) to `png`, through a temporary name beside it so that a
  // picture on disk is always whole. Throws app::WriteError when the PNG
  // cannot be written; a design that cannot be shown is a result, not an
  // exception.
  PreviewResult Write(const std::filesystem::path& design, int size, const std::filesystem::path& png);

 private:
  CanvasScratch canvas_;
  PngWriter encoder_;
  RgbaImage picture_;
};

}  // namespace fenwix::catalog
