// A design file's thumbnail as the KIO plugin returns it.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "render/canvasscratch.h"

namespace fenwix::kde {

// The thumbnail of the design file at `path`, its longer side fitting
// `target` (see ThumbnailSide), with the colour files beside it; a null
// image when the design cannot be shown. Reads at most the engine's largest
// design and opens nothing but a regular file, so no input keeps the worker
// waiting. Draws on `canvas`, the caller's scratch (a fresh one when null).
QImage DesignThumbnail(const QString& path, QSize target, CanvasScratch* canvas = nullptr);

}  // namespace fenwix::kde
