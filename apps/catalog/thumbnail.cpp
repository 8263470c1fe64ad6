#include "catalog/thumbnail.h"

#include "outputfile.h"

namespace fenwix::catalog {

PreviewResult ThumbnailWriter::Write(const std::filesystem::path& design, int size, const std::filesystem::path& png) {
  PreviewResult result = PreviewThumbnail(design, size, picture_, &canvas_);
  if (!result.ok) return result;
  app::WriteFileAtomically(png, encoder_.Encode(picture_));
  return result;
}

}  // namespace fenwix::catalog
