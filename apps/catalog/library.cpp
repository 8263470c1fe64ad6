#include "catalog/library.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "formats/formattable.h"
#include "platform/file.h"

namespace fenwix::catalog {

namespace {

namespace fs = std::filesystem;

// Colour files and the designs they apply to: ".col" only to ".emd".
constexpr std::string_view kColorFileExtensions[] = {".edr", ".txt", ".col"};
constexpr std::string_view kColOnlyFor = ".emd";

struct Stat {
  bool is_directory = false;
  bool is_regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  FileStamp stamp;
};

// stat(2), following symbolic links; nullopt when the name leads nowhere.
std::optional<Stat> StatOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Stat s;
  s.is_directory = S_ISDIR(st.st_mode);
  s.is_regular = S_ISREG(st.st_mode);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.stamp.size = static_cast<std::uint64_t>(st.st_size);
  s.stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

bool IsColorFileName(const std::string& extension) {
  return std::find(std::begin(kColorFileExtensions), std::end(kColorFileExtensions), extension) !=
         std::end(kColorFileExtensions);
}

// The file name up to its last dot (the whole name when it has none).
std::string StemOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Colour files of one folder by stem and lower-case extension.
using CompanionIndex = std::map<std::pair<std::string, std::string>, std::vector<Companion>>;

void AddCompanion(CompanionIndex& index, const std::string& name, const std::string& extension,
                  const FileStamp& stamp) {
  index[{StemOf(name), extension}].push_back(Companion{name, stamp});
}

std::vector<Companion> CompanionsOf(const CompanionIndex& index, const fs::path& design) {
  const std::string name = design.filename().native();
  const std::string stem = StemOf(name);
  const std::string extension = DesignExtension(design);
  std::vector<Companion> found;
  for (std::string_view color : kColorFileExtensions) {
    if (color == ".col" && extension != kColOnlyFor) continue;
    const auto it = index.find({stem, std::string(color)});
    if (it != index.end()) found.insert(found.end(), it->second.begin(), it->second.end());
  }
  std::sort(found.begin(), found.end(), [](const Companion& a, const Companion& b) { return a.name < b.name; });
  return found;
}

fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  absolute = absolute.lexically_normal();
  // "lib/" normalises to "lib/" with an empty file name; drop the separator.
  if (absolute.has_relative_path() && !absolute.has_filename()) absolute = absolute.parent_path();
  return absolute;
}

std::string ShownName(const fs::path& folder) {
  const std::string name = folder.filename().native();
  return name.empty() ? folder.native() : name;
}

// The colour files beside one design given by name.
std::vector<Companion> CompanionsBeside(const fs::path& design) {
  CompanionIndex index;
  const std::string stem = StemOf(design.filename().native());
  std::error_code ec;
  for (fs::directory_iterator it(design.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().native();
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    const std::string extension = DesignExtension(path);
    if (!IsColorFileName(extension)) continue;
    if (const std::optional<Stat> s = StatOf(path); s && s->is_regular) AddCompanion(index, name, extension, s->stamp);
  }
  return CompanionsOf(index, design);
}

class Walker {
 public:
  explicit Walker(Library& library) : designs_(library.designs), unreadable_(library.unreadable) {}

  void WalkRoot(const fs::path& root, const Stat& root_stat) {
    // An explicit stack, so that a very deep tree costs heap, not call stack.
    std::vector<std::pair<fs::path, std::string>> pending;
    if (Enter(root_stat)) pending.emplace_back(root, ShownName(root));
    while (!pending.empty()) {
      auto [folder, shown] = std::move(pending.back());
      pending.pop_back();
      ReadFolder(folder, shown, pending);
    }
  }

 private:
  // False when the folder was entered before (a link loop or a second way in).
  bool Enter(const Stat& folder) { return visited_.insert({folder.device, folder.inode}).second; }

  void ReadFolder(const fs::path& folder, const std::string& shown,
                  std::vector<std::pair<fs::path, std::string>>& pending) {
    CompanionIndex companions;
    const std::size_t first_design = designs_.size();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      unreadable_.push_back({folder, shown, ec.message()});
      return;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) {
        unreadable_.push_back({folder, shown, ec.message()});
        break;
      }
      const fs::path& path = it->path();
      const std::string extension = DesignExtension(path);
      const bool design = IsDesignName(path);
      const bool color = IsColorFileName(extension);
      std::error_code type_ec;
      // is_directory uses the entry's type without a stat unless it is a link.
      if (!design && !color && !it->is_directory(type_ec)) continue;
      const std::optional<Stat> s = StatOf(path);
      if (!s) {
        // A dangling link with a design's name: listed, with its reason.
        if (design) designs_.push_back(DesignFile{path, shown, false, {}, {}});
        continue;
      }
      if (s->is_directory) {
        if (Enter(*s)) pending.emplace_back(path, shown + "/" + path.filename().native());
      } else if (design) {
        // A pipe or a device is listed, never opened.
        designs_.push_back(DesignFile{path, shown, s->is_regular, s->is_regular ? s->stamp : FileStamp{}, {}});
      } else if (s->is_regular && color) {
        AddCompanion(companions, path.filename().native(), extension, s->stamp);
      }
    }
    for (std::size_t i = first_design; i < designs_.size(); ++i) {
      if (designs_[i].regular) designs_[i].companions = CompanionsOf(companions, designs_[i].path);
    }
  }

  std::vector<DesignFile>& designs_;
  std::vector<UnreadableFolder>& unreadable_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

bool IsDesignName(const fs::path& path) {
  const DesignFormat* format = FindDesignFormat(DesignExtension(path));
  return format != nullptr && format->Previewable();
}

Library FindDesigns(const std::vector<fs::path>& roots) {
  Library library;
  std::vector<DesignFile>& designs = library.designs;
  Walker walker(library);
  for (const fs::path& given : roots) {
    const fs::path root = Absolute(given);
    const std::optional<Stat> s = StatOf(root);
    if (s && s->is_directory) {
      walker.WalkRoot(root, *s);
    } else {
      // A name given on its own is taken whatever it is; the preview says why
      // it cannot be shown when it is missing or no design.
      DesignFile file{root, ShownName(root.parent_path()), s && s->is_regular, {}, {}};
      if (s) file.stamp = s->stamp;
      if (file.regular) file.companions = CompanionsBeside(root);
      designs.push_back(std::move(file));
    }
  }
  std::stable_sort(designs.begin(), designs.end(),
                   [](const DesignFile& a, const DesignFile& b) { return a.path.native() < b.path.native(); });
  designs.erase(std::unique(designs.begin(), designs.end(),
                            [](const DesignFile& a, const DesignFile& b) { return a.path == b.path; }),
                designs.end());
  return library;
}

std::string PathKey(const fs::path& path) {
  // 64-bit FNV-1a: stable across runs and machines, unlike std::hash.
  constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t hash = kOffset;
  for (const char c : path.native()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

}  // namespace fenwix::catalog
