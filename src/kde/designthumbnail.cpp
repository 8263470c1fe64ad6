#include "kde/designthumbnail.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <string>

#include "kde/thumbnailimage.h"
#include "preview/preview.h"

namespace fenwix::kde {

QImage DesignThumbnail(const QString& path, QSize target, CanvasScratch* canvas) {
  try {
    // Only a regular file: opening a pipe or a device could wait for ever.
    const QFileInfo info(path);
    if (!info.isFile() || static_cast<std::uint64_t>(info.size()) > kMaxDesignBytes) return {};
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    // One byte more than allowed shows a file that grew since its size was read.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxDesignBytes) + 1);
    if (bytes.size() < 0 || static_cast<std::uint64_t>(bytes.size()) > kMaxDesignBytes) return {};
    const std::span<const std::uint8_t> design(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               static_cast<std::size_t>(bytes.size()));
    // The path as the file system spells it, so that the colour files beside
    // the design are found as the other front ends find them.
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const std::filesystem::path name(std::string(native.constData(), static_cast<std::size_t>(native.size())));
    RgbaImage picture;
    PreviewResult result = PreviewThumbnailFileBytes(design, name, ThumbnailSide(target), picture, canvas);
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
