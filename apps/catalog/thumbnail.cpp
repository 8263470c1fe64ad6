#include "catalog/thumbnail.h"

#include "outputfile.h"

namespace fenwix::catalog {

PreviewResult ThumbnailWriter::Write(const std::filesystem::path& design, int size, const std::filesystem::path& png) {
  // Cards lay the picture over the design's own background: no outline.
  PreviewResult result = PreviewThumbnail(design, size, picture_, &canvas_, ThumbnailEdge::kPlain);
  if (!result.ok) return result;
  app::WriteFileAtomically(png, encoder_.Encode(picture_));
  return result;
}

}  // namespace fenwix::catalog
