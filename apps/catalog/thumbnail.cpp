#include "catalog/thumbnail.h"

#include <system_error>

#include "platform/file.h"
#include "platform/png.h"
#include "platform/surface.h"

namespace fenwix::catalog {

PreviewResult WriteThumbnail(const std::filesystem::path& design, int size, const std::filesystem::path& png) {
  RgbaImage picture;
  PreviewResult result = PreviewThumbnail(design, size, picture);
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
