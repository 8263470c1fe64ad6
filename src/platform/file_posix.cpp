/*
 * Implements the file layer on POSIX descriptors. A closed or moved-from File holds -1, which the
 * destructor, Close and IsOpen all test. Read and Write loop until the span is done. Read stops at
 * end of file and throws on error, while Write stops quietly and returns a short count.
 * ReadRegularFile skips File so that it can open without blocking and check the type of the open
 * descriptor.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace fenwix {

IoError::IoError(const std::string& what, const std::filesystem::path& path)
    : std::runtime_error(what + ": " + path.string()), path_(path) {}

namespace {

// Reads errno when it throws, so it must follow the failing call before anything else can change
// errno.
[[noreturn]] void Fail(const char* operation, const std::filesystem::path& path) {
  throw IoError(std::string(operation) + " failed (" + std::strerror(errno) + ")", path);
}

}  // namespace

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kReadWrite: flags |= O_RDWR; break;
    case Mode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  do {
    // The 0600 mode applies only when kCreate makes a new file, and the umask still trims it.
    fd_ = ::open(path.c_str(), flags, 0600);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) Fail("open", path_);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left holding -1, so its destructor closes nothing.
File::File(File&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // A close error here is dropped, since the operator is noexcept.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::size_t File::Read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("read", path_);
    }
    // Zero bytes means end of file, the only case where fewer bytes than asked come back.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t File::Write(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    // An error other than EINTR, or a zero-byte write, ends the loop without throwing; errno is
    // left as the call set it.
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  return put;
}

void File::Seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Fail("seek", path_);
}

std::uint64_t File::Position() const {
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) Fail("seek", path_);
  return static_cast<std::uint64_t>(at);
}

std::uint64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail("stat", path_);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::Truncate() {
  // Cuts at Position(), so seek first; Position itself may throw.
  if (::ftruncate(fd_, static_cast<off_t>(Position())) != 0) Fail("truncate", path_);
}

void File::Close() {
  // A second Close does nothing. The member is cleared before close, so the destructor never
  // closes the descriptor again, even after a failed close; EINTR is not reported.
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Fail("close", path_);
}

bool File::IsOpen() const { return fd_ >= 0; }

ReadFileOutcome ReadRegularFile(const std::filesystem::path& path, std::uint64_t limit,
                                std::vector<std::uint8_t>& bytes) {
  // Non-blocking, so that a pipe's open does not wait for a writer; whether
  // it is a regular file is then asked of the open file itself.
  int fd = -1;
  do {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal when opened.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // These errors mean nothing usable is at the path. Any other error, such as a denied
    // permission, throws.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG) {
      return ReadFileOutcome::kMissing;
    }
    Fail("open", path);
  }
  // Closes the descriptor on every return and throw below, the kNotRegular and kTooLarge exits
  // included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } const closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("stat", path);
  // Asked of the open descriptor, so the answer holds for what is then read, even if the path
  // changed meanwhile.
  if (!S_ISREG(st.st_mode)) return ReadFileOutcome::kNotRegular;
  if (static_cast<std::uint64_t>(st.st_size) > limit) return ReadFileOutcome::kTooLarge;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  // A file that grows while it is read is cut at the size it had.
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      // The descriptor is non-blocking, so EAGAIN is retried like EINTR instead of counting as a
      // failure.
      if (errno == EINTR || errno == EAGAIN) continue;
      Fail("read", path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Shrinks to what was read when the file got shorter meanwhile.
  bytes.resize(got);
  return ReadFileOutcome::kRead;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace fenwix
