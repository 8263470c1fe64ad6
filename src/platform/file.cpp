/*
 * Reads whole files through File. ReadFileBytes checks the size against the limit before
 * allocating, then trims the buffer to what Read returned. On Windows, ReadRegularFile classifies
 * the path with std::filesystem before reading.
 */
#include "platform/file.h"

#include <system_error>
#include <utility>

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

#ifdef _WIN32
ReadFileOutcome ReadRegularFile(const std::filesystem::path& path, std::uint64_t limit,
                                std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  // The error_code overload does not throw. A failed lookup yields a status that exists() rejects,
  // so it counts as missing.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return ReadFileOutcome::kMissing;
  if (!std::filesystem::is_regular_file(status)) return ReadFileOutcome::kNotRegular;
  std::optional<std::vector<std::uint8_t>> read = ReadFileBytes(path, limit);
  // nullopt can only mean over the limit here; open and read failures throw instead.
  if (!read) return ReadFileOutcome::kTooLarge;
  bytes = std::move(*read);
  return ReadFileOutcome::kRead;
}
#endif

}  // namespace fenwix
