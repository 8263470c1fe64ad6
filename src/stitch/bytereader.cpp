/*
 * Helpers that read a few bytes at a given offset of a DesignFile, moving its read position; each
 * gives nothing, or a shorter span, when the file ends first.
 */
#include "stitch/bytereader.h"

#include <array>

namespace fenwix {

std::optional<std::uint8_t> ByteAt(DesignFile& file, std::uint64_t offset) {
  std::array<std::uint8_t, 1> byte{};
  if (ReadAt(file, offset, byte).empty()) return std::nullopt;
  return byte[0];
}

std::span<const std::uint8_t> ReadAt(DesignFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  // An offset at or past the end reads nothing and leaves the position where it was.
  if (offset >= file.Size()) return {};
  file.Seek(offset);
  const std::size_t got = ReadBlock(file, out);
  return out.first(got);
}

std::optional<std::uint64_t> ReadOffsetAt(DesignFile& file, std::uint64_t at) {
  std::array<std::uint8_t, 4> bytes{};
  ByteReader reader(ReadAt(file, at, bytes));
  const std::int32_t offset = reader.i32le();
  if (!reader.ok()) return std::nullopt;
  return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

}  // namespace fenwix
