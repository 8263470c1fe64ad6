#include "kde/designthumbnail.h"

#include <exception>

#include "kde/designfile.h"
#include "kde/thumbnailimage.h"
#include "preview/preview.h"

namespace fenwix::kde {

QImage DesignThumbnail(const QString& path, QSize target, CanvasScratch* canvas) {
  try {
    const std::optional<DesignFile> design = ReadDesignFile(path);
    if (!design) return {};
    RgbaImage picture;
    PreviewResult result =
        PreviewThumbnailFileBytes(design->Span(), design->path, ThumbnailSide(target), picture, canvas);
    // A design that sews nothing gets the type's icon, as in the other file managers.
    RefuseBlankThumbnail(result, picture);
    if (!result.ok) return {};
    return ToQImage(picture);
  } catch (const std::exception&) {
    // Nothing may escape into the worker; the engine already catches its own.
    return {};
  }
}

}  // namespace fenwix::kde
