#include "catalog/thumbnail.h"

#include "outputfile.h"
#include "platform/png.h"
#include "platform/surface.h"

namespace fenwix::catalog {

PreviewResult WriteThumbnail(const std::filesystem::path& design, int size, const std::filesystem::path& png) {
  RgbaImage picture;
  PreviewResult result = PreviewThumbnail(design, size, picture);
  if (!result.ok) return result;
  app::WriteFileAtomically(png, EncodeRgbaPng(picture));
  return result;
}

}  // namespace fenwix::catalog
