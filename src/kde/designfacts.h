// A design's facts as KDE's file information shows them (Dolphin's
// information panel): the menu's figures in the user's units, the format
// and the thread names.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace fenwix::kde {

struct DesignFacts {
  QString format;     // "Tajima DST"
  QString size;       // "36.0x63.4 mm, 567 stitches", as the menu's line
  QString colors;     // "3 thread changes, 3 colors"
  QStringList threads;  // names in sewing order, of the blocks that have one

  // The facts as one text, a line each; the names on one line after "Threads: ".
  QString Text() const;
};

// The facts of the design file at `path` with the colour files beside it,
// sizes in millimetres or inches; nothing when it cannot be shown. Reads as
// ReadDesignFile does and never throws.
std::optional<DesignFacts> ReadDesignFacts(const QString& path, bool metric);

}  // namespace fenwix::kde
