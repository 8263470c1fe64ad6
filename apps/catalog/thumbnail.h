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
// disk is always whole. Throws IoError when the PNG cannot be written; a
// design that cannot be shown is a result, not an exception.
//
// `has_color_files`: whether colour files lie beside the design, as the
// library walk found. When none do, the design is previewed from its bytes:
// the preview of a path looks for colour files by listing the whole folder,
// which in a folder of thousands of designs would cost more than the design.
PreviewResult WriteThumbnail(const std::filesystem::path& design, bool has_color_files, int size,
                             const std::filesystem::path& png);

}  // namespace fenwix::catalog
