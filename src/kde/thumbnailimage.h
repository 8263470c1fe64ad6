// What the thumbnail plugin hands to KIO: the engine's picture as a QImage,
// and the size it asks the engine for.
#pragma once

#include <QImage>
#include <QSize>

#include "platform/surface.h"

namespace fenwix::kde {

// The longer side to ask the engine for so that the picture fits the target
// box whatever the design's aspect: the box's shorter side, kept within the
// sizes the engine draws (a smaller box gets the smallest picture, which the
// thumbnail worker scales down).
int ThumbnailSide(QSize target);

// The picture as QImage::Format_ARGB32: straight alpha, the format in which
// the thumbnail worker passes pictures on, so nothing is converted again and
// no colour of a half-covered pixel is rounded through premultiplication.
// A picture whose pixel buffer does not match its size, or for which no
// memory is left, gives a null image.
QImage ToQImage(const RgbaImage& picture);

}  // namespace fenwix::kde
