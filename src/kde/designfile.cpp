#include "kde/designfile.h"

#include <QFile>
#include <QFileInfo>

#include <string>

#include "preview/preview.h"

namespace fenwix::kde {

std::optional<DesignFile> ReadDesignFile(const QString& path) {
  // Only a regular file: opening a pipe or a device could wait for ever.
  const QFileInfo info(path);
  if (!info.isFile() || static_cast<std::uint64_t>(info.size()) > kMaxDesignBytes) return std::nullopt;
  QFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DesignFile design;
  // One byte more than allowed shows a file that grew since its size was read.
  design.bytes = file.read(static_cast<qint64>(kMaxDesignBytes) + 1);
  if (design.bytes.size() < 0 || static_cast<std::uint64_t>(design.bytes.size()) > kMaxDesignBytes) {
    return std::nullopt;
  }
  const QByteArray native = QFile::encodeName(info.absoluteFilePath());
  design.path = std::string(native.constData(), static_cast<std::size_t>(native.size()));
  return design;
}

}  // namespace fenwix::kde
