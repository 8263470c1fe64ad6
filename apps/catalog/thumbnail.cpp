#include "catalog/thumbnail.h"

#include <algorithm>
#include <system_error>

#include "platform/file.h"
#include "platform/png.h"
#include "platform/surface.h"

namespace fenwix::catalog {

namespace {

// The engine draws no picture larger than this a side.
constexpr int kMaxThumbnailSide = 1024;

}  // namespace

PreviewResult WriteThumbnail(const std::filesystem::path& design, bool has_color_files, int size,
                             const std::filesystem::path& png) {
  std::error_code ec;
  if (std::filesystem::exists(design, ec) && !std::filesystem::is_regular_file(design, ec)) {
    // A pipe or device given by name: opening it could wait for ever.
    PreviewResult refused;
    refused.failure = "not a readable file";
    return refused;
  }
  const int side = std::clamp(size, kMinThumbnailSize, kMaxThumbnailSide);
  PreviewParams params;
  params.image_width = side;
  params.image_height = side;
  params.framed = false;
  params.use_color_files = has_color_files;
  Surface picture;
  PreviewResult result = PreviewDesign(design, params, picture);
  if (!result.ok) return result;
  std::filesystem::path partial = png;
  partial += ".part";
  WritePng(picture, partial);
  std::filesystem::rename(partial, png, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    throw IoError("cannot write", png);
  }
  return result;
}

}  // namespace fenwix::catalog
