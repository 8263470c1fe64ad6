#include "catalog/thumbnail.h"

#include <optional>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/png.h"
#include "platform/surface.h"

namespace fenwix::catalog {

namespace {

PreviewResult Preview(const std::filesystem::path& design, bool has_color_files, int size, RgbaImage& picture) {
  if (has_color_files) return PreviewThumbnail(design, size, picture);
  std::optional<std::vector<std::uint8_t>> bytes;
  std::error_code ec;
  if (std::filesystem::is_regular_file(design, ec)) {
    try {
      bytes = ReadFileBytes(design, kMaxDesignBytes);
    } catch (const IoError&) {
      // The preview of the path says why it cannot be read.
    }
  }
  // Missing, no plain file, unreadable or too large: the path's preview names the reason.
  if (!bytes) return PreviewThumbnail(design, size, picture);
  return PreviewThumbnailBytes(*bytes, design, size, picture);
}

}  // namespace

PreviewResult WriteThumbnail(const std::filesystem::path& design, bool has_color_files, int size,
                             const std::filesystem::path& png) {
  RgbaImage picture;
  PreviewResult result = Preview(design, has_color_files, size, picture);
  if (!result.ok) return result;
  std::filesystem::path partial = png;
  partial += ".part";
  WriteRgbaPng(partial, picture);
  std::error_code ec;
  std::filesystem::rename(partial, png, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    throw IoError("cannot write", png);
  }
  return result;
}

}  // namespace fenwix::catalog
