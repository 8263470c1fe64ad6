/*
 * Reads a design file, loads its bytes and gathers the format's name, the size line, the colour
 * line and the thread names into a DesignFacts, whose Text joins them one per line. A file that
 * cannot be read, a design that fails to load or any std::exception gives no facts.
 */
#include "kde/designfacts.h"

#include <exception>

#include "formats/formattable.h"
#include "kde/designfile.h"
#include "preview/loadeddesign.h"
#include "preview/menutext.h"

namespace fenwix::kde {

QString DesignFacts::Text() const {
  // The format, size and colour lines are always present, so an unknown format gives an empty
  // first line.
  QStringList lines{format, size, colors};
  if (!threads.isEmpty()) lines << QStringLiteral("Threads: ") + threads.join(QStringLiteral(", "));
  return lines.join(QLatin1Char('\n'));
}

std::optional<DesignFacts> ReadDesignFacts(const QString& path, bool metric) {
  try {
    const std::optional<DesignFile> file = ReadDesignFile(path);
    if (!file) return std::nullopt;
    const LoadedDesign design = LoadedDesign::FromFileBytes(file->Span(), file->path);
    if (!design.Ok()) return std::nullopt;
    DesignFacts facts;
    const DesignFormat* format = FindDesignFormat(design.Format());
    if (format != nullptr) facts.format = QString::fromUtf8(format->name.data(), static_cast<int>(format->name.size()));
    facts.size = QString::fromStdString(SizeLine(design.Info(), metric));
    facts.colors = QString::fromStdString(ColorLine(design.Info()));
    for (const ThreadBlock& block : design.Blocks()) {
      if (!block.name.empty()) facts.threads << QString::fromStdString(block.name);
    }
    return facts;
  } catch (const std::exception&) {
    // Nothing may escape into the indexer or the file manager.
    return std::nullopt;
  }
}

}  // namespace fenwix::kde
