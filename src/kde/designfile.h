// A design file as the KDE plugins read it: only a regular file, at most
// the engine's largest design, so that no input keeps a worker waiting.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace fenwix::kde {

struct DesignFile {
  QByteArray bytes;
  // The path as the file system spells it, so that the colour files beside
  // the design are found as the other front ends find them.
  std::filesystem::path path;

  std::span<const std::uint8_t> Span() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
  }
};

// The file at `path`, or nothing when it is no regular file, cannot be read
// or is larger than kMaxDesignBytes.
std::optional<DesignFile> ReadDesignFile(const QString& path);

}  // namespace fenwix::kde
