// One design's thumbnail for the catalogue: the only place that asks the
// engine for the picture.
#pragma once

#include <filesystem>

#include "preview/preview.h"
#include "render/renderer.h"

namespace fenwix::catalog {

inline constexpr int kDefaultThumbnailSize = 256;

// Previews the design and, when that succeeds, writes its thumbnail picture
// (longer side min(size, kMaxThumbnailSide), transparent where nothing is
// sewn) to `png`, through a temporary name beside it so that a picture on
// disk is always whole. Throws app::WriteError when the PNG cannot be
// written; a design that cannot be shown is a result, not an exception.
PreviewResult WriteThumbnail(const std::filesystem::path& design, int size, const std::filesystem::path& png);

}  // namespace fenwix::catalog
