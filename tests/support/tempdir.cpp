/*
 * Gives each TempDir a new folder under a given parent, by default the system temporary folder,
 * named "fenwix-" plus a random 64-bit value in 16 hex digits, and deletes that folder with
 * everything in it in the destructor. Both constructors throw IoError when no folder can be made.
 */
#include "support/tempdir.h"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace fenwix {

namespace {

std::filesystem::path SystemTempFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) throw IoError("no temporary folder", folder);
  return folder;
}

}  // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // Random names, retried on collision: create_directory is the atomic test.
  std::random_device entropy;
  std::mt19937_64 generator((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "fenwix-%016llx",
                  static_cast<unsigned long long>(generator()));
    std::filesystem::path candidate = parent / name;
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
    // An error other than an existing name, such as a missing or read-only parent, cannot be cured
    // by trying another name, so the loop stops at once and throws instead of using up all 100
    // attempts.
    if (ec && ec != std::errc::file_exists) break;
  }
  throw IoError("cannot create a temporary folder", parent);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace fenwix
