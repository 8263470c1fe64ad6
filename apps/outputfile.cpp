#include "outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace fenwix::app {

namespace {

constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kRandomDigits = 8;
constexpr int kCreateAttempts = 100;
// As a plain create: the umask decides what the others may do.
constexpr mode_t kNewFileMode = 0666;

// 0, or the errno of the first failed write.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// Closes the descriptor and removes the temporary file unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    const std::string name = target.filename().native();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      std::string suffix(kRandomDigits, '0');
      for (char& c : suffix) c = "0123456789abcdef"[digit(random)];
      path_ = target.parent_path() / ("." + name + "." + suffix + std::string(kTemporarySuffix));
      do {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      } while (fd_ < 0 && errno == EINTR);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) throw WriteError(CannotWrite(target, errno));
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // 0, or the errno of the failed write.
  int Write(std::span<const std::uint8_t> bytes) { return WriteAll(fd_, bytes); }
  // 0, or the errno of close(2), which is where some file systems report a full disk.
  int Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }
  int RenameTo(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    return 0;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

// An empty file is filled where it is: a thumbnailer host (tumbler) makes
// the output file and reads the picture back through the descriptor it kept
// open, which a rename would leave pointing at the empty file. There is
// nothing to lose; a failure empties it again.
void FillEmptyFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  int fd = -1;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw WriteError(CannotWrite(target, errno));
  int error = WriteAll(fd, bytes);
  if (error != 0 && ::ftruncate(fd, 0) != 0) {
    // Nothing more can be done; the write's reason is the one to say.
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw WriteError(CannotWrite(target, error));
}

bool IsEmptyRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

std::string CannotWrite(const std::filesystem::path& path, int error_number) {
  return "cannot write " + path.string() + ": " + std::strerror(error_number);
}

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  if (IsEmptyRegularFile(target)) {
    FillEmptyFile(target, bytes);
    return;
  }
  TemporaryFile file(target);
  int error = file.Write(bytes);
  if (error == 0) error = file.Close();
  if (error == 0) error = file.RenameTo(target);
  if (error != 0) throw WriteError(CannotWrite(target, error));
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view text) {
  WriteFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool IsTemporaryName(std::string_view name) {
  // "." NAME "." 8 hex digits ".part"
  const std::size_t tail = 1 + kRandomDigits + kTemporarySuffix.size();
  if (name.size() < 1 + 1 + tail || name.front() != '.' || !name.ends_with(kTemporarySuffix)) return false;
  const std::string_view digits = name.substr(name.size() - kTemporarySuffix.size() - kRandomDigits, kRandomDigits);
  return name[name.size() - tail] == '.' &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace fenwix::app
