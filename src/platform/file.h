// A small RAII file with explicit open modes.
//
// Input/output failures of open, seek, read, truncate and close throw IoError;
// a short write is not an exception: Write returns how much went out and the
// caller decides (the stitch writer turns it into the error flag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace fenwix {

class IoError : public std::runtime_error {
 public:
  IoError(const std::string& what, const std::filesystem::path& path);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class File {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kReadWrite,  // existing file, read and write
    kCreate,     // create or truncate, read and write
  };

  File(const std::filesystem::path& path, Mode mode);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to buffer.size() bytes; fewer only at the end of the file.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Writes the bytes; returns the count written, which is short on a full
  // disk. Never throws for the write itself.
  std::size_t Write(std::span<const std::uint8_t> bytes) noexcept;
  void Seek(std::uint64_t offset);
  std::uint64_t Position() const;
  std::uint64_t Size() const;
  // Cuts the file at the current position.
  void Truncate();
  void Close();
  bool IsOpen() const;
  const std::filesystem::path& path() const { return path_; }

 private:

  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The whole content of a regular file, or nothing when it is larger than
// `limit` bytes (then nothing is read). Throws IoError when it cannot be
// opened or read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::uint64_t limit);

// How reading a design file whole went.
enum class ReadFileOutcome : std::uint8_t {
  kRead,
  kMissing,     // no such file
  kNotRegular,  // a folder, device or pipe: never opened for reading, never waited on
  kTooLarge,    // above the limit: nothing read
};

// Reads a regular file whole into `bytes`, opening it once. Throws IoError
// when it cannot be opened or read for any other reason.
ReadFileOutcome ReadRegularFile(const std::filesystem::path& path, std::uint64_t limit,
                                std::vector<std::uint8_t>& bytes);

// Where the file name starts in a path's native text: after the last
// separator of either kind, so a Windows path reads the same on every
// platform. The native text (UTF-16 on Windows) never fails to convert.
inline std::size_t FileNameStart(const std::filesystem::path::string_type& text) {
  using Char = std::filesystem::path::value_type;
  constexpr Char kSeparators[] = {Char('/'), Char('\\'), Char(0)};
  const std::size_t separator = text.find_last_of(kSeparators);
  return separator == std::filesystem::path::string_type::npos ? 0 : separator + 1;
}

// The extension of a path: from the last dot after the last separator, with
// the dot, ASCII letters lower-cased; empty when there is none.
inline std::string DesignExtension(const std::filesystem::path& path) {
  using Char = std::filesystem::path::value_type;
  const std::basic_string<Char>& text = path.native();
  const std::size_t name_start = FileNameStart(text);
  const std::size_t dot = text.rfind(Char('.'));
  if (dot == std::string::npos || dot < name_start) return {};
  std::string extension;
  extension.reserve(text.size() - dot);
  for (std::size_t i = dot; i < text.size(); ++i) {
    Char c = text[i];
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - 'A' + 'a');
    // A wide character outside ASCII can match no table entry; truncating it
    // to a byte could make it look like one.
    if constexpr (sizeof(Char) > 1) {
      if (static_cast<std::uint32_t>(c) > 0x7F) c = Char(0x7F);
    }
    extension += static_cast<char>(c);
  }
  return extension;
}

// True when the path names an existing regular file (a folder is not one).
bool IsRegularFile(const std::filesystem::path& path);

}  // namespace fenwix
