#include "platform/file.h"

namespace fenwix {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::uint64_t limit) {
  File file(path, File::Mode::kRead);
  const std::uint64_t size = file.Size();
  if (size > limit) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A file that grows while it is read is cut at the size it had.
  bytes.resize(file.Read(bytes));
  return bytes;
}

}  // namespace fenwix
