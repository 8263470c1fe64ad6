// Finding the designs of a library: folders walked recursively, the designs'
// colour files beside them, and what a later run compares to see whether a
// design changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fenwix::catalog {

// Size and modification time of one file: a design is previewed again when
// either changes, for the design or any of its colour files.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct Companion {
  std::string name;  // file name, native bytes
  FileStamp stamp;
  bool operator==(const Companion&) const = default;
};

struct DesignFile {
  std::filesystem::path path;  // absolute, lexically normal (symbolic links kept as named)
  std::string folder;          // shown folder: the given folder's name and the way down, native bytes
  bool regular = true;         // false for a name given that is missing or not a plain file
  FileStamp stamp;
  // Every ".edr", ".txt" and (for ".emd") ".col" file named like the design,
  // whatever the case of its extension, sorted by name: a superset of what
  // the preview reads, so no change it would see goes unnoticed.
  std::vector<Companion> companions;
};

// A folder of the library that could not be read (wholly or in part): the
// designs the last run found under it are kept as they were.
struct UnreadableFolder {
  std::filesystem::path path;  // absolute, as walked
  std::string folder;          // shown folder, as DesignFile::folder
  std::string reason;          // the system's words
};

struct Library {
  std::vector<DesignFile> designs;
  std::vector<UnreadableFolder> unreadable;
};

// True for the extensions of the designs the preview draws, whatever their case.
bool IsDesignName(const std::filesystem::path& path);

// Walks folders recursively, following symbolic links but entering no folder
// twice (so link loops end), and takes the design files found there; files
// given by name are taken whatever their extension. Entries with a design's
// name that are no plain file (a broken symbolic link, a named pipe, a
// device) are taken too, not regular, so that the preview says why they
// cannot be shown. Each design appears once, sorted by path. The roots must
// exist (the caller checks); folders that cannot be read are listed.
Library FindDesigns(const std::vector<std::filesystem::path>& roots);

// A short name for a design, the same on every run: 16 hex digits of a hash
// of the path's bytes.
std::string PathKey(const std::filesystem::path& path);

}  // namespace fenwix::catalog
