/*
 * Reads bytes from a file offset into the caller's buffer and returns the filled part.
 */
#include "formats/bytereader.h"

namespace fenwix {

std::span<const std::uint8_t> ReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  // An offset at or past the end gives an empty span without seeking.
  if (offset >= file.Size()) return {};
  file.Seek(offset);
  const std::size_t got = ReadBlock(file, out);
  return out.first(got);
}

}  // namespace fenwix
