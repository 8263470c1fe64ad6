// A folder of its own for one preview's work files, removed with everything
// in it when the object goes away, on every path.
#pragma once

#include <filesystem>

namespace fenwix {

class TempDir {
 public:
  // Creates a new, uniquely named folder inside `parent` (the user's
  // temporary folder by default). Throws IoError when that is impossible.
  TempDir();
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace fenwix
