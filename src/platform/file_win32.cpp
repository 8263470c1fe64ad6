// The file layer on the wide Win32 functions, so that every file name works
// whatever its characters.
#include "platform/file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace fenwix {

namespace {

// UTF-8 for messages only; never throws (an unpaired surrogate becomes U+FFFD).
std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte takes an int length, so empty or oversized text gives an empty string.
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(text.size());
  // The call without a buffer returns the byte count, and the second call fills a string of
  // exactly that size. Passing the length instead of -1 keeps a terminating null out of the
  // result.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// GetLastError is read at once, so this must follow the failing call, or the error must be set
// first, as Seek does.
[[noreturn]] void Fail(const char* operation, const std::filesystem::path& path) {
  char code[32];
  std::snprintf(code, sizeof code, " failed (error %lu)", static_cast<unsigned long>(::GetLastError()));
  throw IoError(std::string(operation) + code, path);
}

HANDLE Native(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

IoError::IoError(const std::string& what, const std::filesystem::path& path)
    : std::runtime_error(what + ": " + Utf8(path.native())), path_(path) {}

// Every mode asks for read access. kCreate adds write access and CREATE_ALWAYS, which empties an
// existing file.
File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::kRead: break;
    case Mode::kReadWrite: access |= GENERIC_WRITE; break;
    case Mode::kCreate:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  // Others may read a design while we do; nobody may change what we write.
  const DWORD share = mode == Mode::kRead ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // On failure handle_ stays null, so the destructor closes nothing.
  if (handle == INVALID_HANDLE_VALUE) Fail("open", path_);
  handle_ = handle;
}

File::~File() {
  if (handle_ != nullptr) ::CloseHandle(Native(handle_));
}

// The source is left null, so its destructor does nothing.
File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) ::CloseHandle(Native(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::size_t File::Read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    // ReadFile takes a 32-bit count, so each call asks for at most 1 GiB; a 3 GiB buffer takes
    // three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(Native(handle_), buffer.data() + got, want, &n, nullptr)) Fail("read", path_);
    // Zero bytes from a synchronous read means end of file.
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::size_t File::Write(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - put, 1u << 30));
    DWORD n = 0;
    // A failed call or a zero-byte write ends the loop without throwing; the short count is the
    // only report.
    if (!::WriteFile(Native(handle_), bytes.data() + put, want, &n, nullptr) || n == 0) break;
    put += n;
  }
  return put;
}

void File::Seek(std::uint64_t offset) {
  // An offset above LONGLONG's maximum would turn negative in the cast. It fails with a
  // negative-seek error instead.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    ::SetLastError(ERROR_NEGATIVE_SEEK);
    Fail("seek", path_);
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(Native(handle_), to, nullptr, FILE_BEGIN)) Fail("seek", path_);
}

std::uint64_t File::Position() const {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  // Moving by zero from the current position reports the position without changing it.
  if (!::SetFilePointerEx(Native(handle_), zero, &at, FILE_CURRENT)) Fail("seek", path_);
  return static_cast<std::uint64_t>(at.QuadPart);
}

std::uint64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Native(handle_), &size)) Fail("size", path_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::Truncate() {
  // SetEndOfFile cuts at the file pointer, which is the current position Truncate promises.
  if (!::SetEndOfFile(Native(handle_))) Fail("truncate", path_);
}

void File::Close() {
  if (handle_ == nullptr) return;
  // The member is cleared before CloseHandle, so the destructor never repeats a failed close.
  const HANDLE handle = Native(std::exchange(handle_, nullptr));
  if (!::CloseHandle(handle)) Fail("close", path_);
}

bool File::IsOpen() const { return handle_ != nullptr; }

// Devices count as not regular, like folders. A failed attribute lookup, such as for a missing
// file, gives false.
bool IsRegularFile(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

}  // namespace fenwix
