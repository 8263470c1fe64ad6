// Writes pictures as PNG files; reads them back for tests and tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/deflate.h"
#include "platform/surface.h"

namespace fenwix {

// Encodes pictures as PNG: rows filtered against the row above, deflated,
// checksummed. It keeps its buffers and its deflate state from one picture to
// the next, so a program that writes many keeps one (one per thread: it is
// not shared).
class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The file's bytes of a 24-bit picture, or of an 8-bit RGBA one; valid
  // until the next call. Throws std::invalid_argument for an empty picture
  // (or pixels that do not fill its size).
  std::span<const std::uint8_t> Encode(const Surface& surface);
  std::span<const std::uint8_t> Encode(const RgbaImage& image);

  // Encodes and writes the file. Throws IoError when the file cannot be
  // written completely.
  void Write(const Surface& surface, const std::filesystem::path& path);
  void Write(const RgbaImage& image, const std::filesystem::path& path);

 private:
  std::span<const std::uint8_t> EncodeRows(int width, int height, int channels);

  RunDeflater deflater_;
  std::vector<std::uint8_t> filtered_;  // the filtered rows, each behind its filter byte
  std::vector<std::uint8_t> stream_;    // their zlib stream
  std::vector<std::uint8_t> file_;
};

// Writes a PNG file's bytes (as Encode gives them) to the path. Throws
// IoError when the file cannot be written completely.
void WritePngBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// One picture with a writer of its own. Throws IoError when the file cannot
// be written completely.
void WritePng(const Surface& surface, const std::filesystem::path& path);
// Writes the picture as an 8-bit RGBA PNG. Throws IoError when the file
// cannot be written completely.
void WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped) into a surface; for tests and
// tools. Throws IoError on any problem.
Surface ReadPng(const std::filesystem::path& path);
// Reads any PNG as 8-bit RGBA (straight alpha); for tests and tools.
RgbaImage ReadRgbaPng(const std::filesystem::path& path);

}  // namespace fenwix
