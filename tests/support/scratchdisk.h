// What the file-safety tests of the programs need from the system: a small
// disk that fills up, and a user who cannot read what root can. CI runs the
// tests as root, so both are real there; elsewhere the tests that need them
// skip with a message.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace fenwix::test {

inline bool IsRoot() { return ::geteuid() == 0; }

// Prefix for a shell command to run it as a user without privileges: root
// reads and writes everything, so the tests of unreadable files and folders
// run the program as "nobody" when they run as root.
inline std::string AsUnprivileged() { return IsRoot() ? "runuser -u nobody -- " : ""; }

// A 2 MB tmpfs mounted on a new folder for as long as the object lives
// (root only: Mounted() is false otherwise).
class ScratchDisk {
 public:
  static constexpr const char* kSize = "size=2m";
  ScratchDisk() {
    if (!IsRoot()) return;
    mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, kSize) == 0;
  }
  ~ScratchDisk() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  ScratchDisk(const ScratchDisk&) = delete;
  ScratchDisk& operator=(const ScratchDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return folder_.path() / name; }

  // Fills what is left of the disk with one file, so the next write fails.
  void Fill(const std::string& name = "filler") const {
    std::FILE* f = std::fopen((folder_.path() / name).c_str(), "wb");
    if (f == nullptr) return;
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    // The last partial block: byte by byte until nothing goes.
    while (std::fputc('x', f) != EOF && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

 private:
  TempDir folder_;
  bool mounted_ = false;
};

}  // namespace fenwix::test
