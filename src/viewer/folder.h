// The designs of one folder in name order, for browsing with Page Down and
// Page Up. Plain file-system work with no Windows header, tested everywhere.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace fenwix::viewer {

// True when the name's extension (any case) is one of the designs the engine
// previews. Colour files, pictures and everything else are no designs.
bool IsDesignName(const std::filesystem::path& name);

// Name order as people read it: letters without regard to case, runs of
// digits by their value ("rose2" before "rose10"), then the plain code
// points, so that two different names never compare equal.
bool NameLess(std::wstring_view a, std::wstring_view b);

// The designs of a folder, sorted by NameLess of their file names. Folders
// and files that are not designs are skipped; a folder that cannot be listed
// gives what was read of it (nothing when none). Never throws for the folder.
std::vector<std::filesystem::path> ListDesigns(const std::filesystem::path& folder);

// A design and its place among the designs of its folder.
class FolderBrowser {
 public:
  // Lists the design's folder; the design itself is kept in the list even
  // when it is not a design by name (a file opened on purpose). A folder
  // given as the design opens its first design (nothing is open when it has
  // none): it is no design of its parent.
  void Open(const std::filesystem::path& design);

  const std::filesystem::path& Current() const { return current_; }
  // 1-based place and the number of designs, for "12 of 340"; 0 of 0 when
  // nothing is open.
  std::size_t Place() const { return index_ ? *index_ + 1 : 0; }
  std::size_t Count() const { return designs_.size(); }

  // The next or previous design, or nothing at the end (the list does not
  // wrap, so holding Page Down stops at the last design).
  std::optional<std::filesystem::path> Next() const;
  std::optional<std::filesystem::path> Previous() const;
  // Moves to a neighbour that Next or Previous gave.
  void MoveTo(const std::filesystem::path& design);
  // Lists the folder again and moves to the design after (or before) the
  // current one in name order, also when the current one is gone since:
  // designs deleted meanwhile are not offered, designs added are. Nothing at
  // the end (the list is refreshed all the same).
  std::optional<std::filesystem::path> Step(bool forward);

 private:
  // Places the design in a listing of its folder.
  void Place(const std::filesystem::path& design, std::vector<std::filesystem::path> listed);

  std::filesystem::path current_;
  std::vector<std::filesystem::path> designs_;
  std::optional<std::size_t> index_;
};

}  // namespace fenwix::viewer
