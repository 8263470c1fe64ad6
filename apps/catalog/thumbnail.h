// One design's thumbnail for the catalogue: the only place that knows how the
// engine is asked for the picture.
#pragma once

#include <filesystem>

#include "preview/preview.h"

namespace fenwix::catalog {

// The --size a user may ask for; larger pictures are drawn at most this big.
inline constexpr int kMinThumbnailSize = 8;
inline constexpr int kMaxThumbnailRequest = 2560;
inline constexpr int kDefaultThumbnailSize = 256;

// Previews the design and, when that succeeds, writes its picture (longer
// side at most `size`) to `png`, through a temporary name beside it so that a
// picture on disk is always whole. Throws IoError when the PNG cannot be
// written; a design that cannot be shown is a result, not an exception.
//
// `has_color_files`: whether colour files lie beside the design, as the
// library walk found. When none do, the preview is told not to look: looking
// lists the whole folder, which in a folder of thousands of designs would cost
// more than the design itself.
PreviewResult WriteThumbnail(const std::filesystem::path& design, bool has_color_files, int size,
                             const std::filesystem::path& png);

}  // namespace fenwix::catalog
