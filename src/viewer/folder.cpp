/*
 * Lists the previewable designs of a folder in natural, case-insensitive name order and keeps one
 * design's place among them. NameLess runs CompareNatural, which compares digit runs by value and
 * other characters case-folded, then breaks ties by raw code points; ListDesigns sorts by file
 * name with it. FolderBrowser keeps current_, designs_ and index_ in step. Open and Step read the
 * folder again and go through Place, while Next, Previous and MoveTo use the cached list. An empty
 * index_ means nothing is open, and then Step, Next and Previous give nothing.
 */
#include "viewer/folder.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <system_error>

#include "formats/formattable.h"

namespace fenwix::viewer {

namespace fs = std::filesystem;

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t Folded(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// The extension as the format table spells it: with its dot, lower case.
std::string TableExtension(const fs::path& name) {
  // A single non-ASCII character makes the whole result empty instead of a partly lowered
  // extension.
  const std::wstring extension = name.extension().wstring();
  std::string out;
  for (const wchar_t c : extension) {
    if (c > 0x7F) return {};
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Compares two runs of digits by value: leading zeros aside, the longer run
// is larger, and runs of one length compare digit by digit.
int CompareNumbers(std::wstring_view a, std::wstring_view b) {
  // Strips leading zeros, so an all-zero run becomes empty and "000" equals "0".
  const auto significant = [](std::wstring_view digits) {
    const std::size_t first = digits.find_first_not_of(L'0');
    return first == std::wstring_view::npos ? std::wstring_view{} : digits.substr(first);
  };
  const std::wstring_view x = significant(a);
  const std::wstring_view y = significant(b);
  // "10" against "9": lengths 2 and 1, so "10" is larger.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // For runs of equal length, character order is numeric order.
  const int by_digits = x.compare(y);
  return by_digits < 0 ? -1 : (by_digits > 0 ? 1 : 0);
}

// Natural order without the tie-break: 0 when the names differ only in case
// or in leading zeros.
int CompareNatural(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // For "rose2" against "rose10", index 4 compares the runs "2" and "10" by value, giving -1.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t end_a = i;
      while (end_a < a.size() && IsDigit(a[end_a])) ++end_a;
      std::size_t end_b = j;
      while (end_b < b.size() && IsDigit(b[end_b])) ++end_b;
      if (const int by_value = CompareNumbers(a.substr(i, end_a - i), b.substr(j, end_b - j)); by_value != 0) {
        return by_value;
      }
      i = end_a;
      j = end_b;
      continue;
    }
    // Characters other than digits compare after towlower, so case does not matter.
    const wchar_t x = Folded(a[i]);
    const wchar_t y = Folded(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // After a shared prefix, the longer name sorts later: "rose" comes before "rose1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Only the file names are compared, never the folders.
bool ByName(const fs::path& a, const fs::path& b) { return NameLess(a.filename().wstring(), b.filename().wstring()); }

}  // namespace

bool IsDesignName(const fs::path& name) {
  const DesignFormat* format = FindDesignFormat(TableExtension(name));
  return format != nullptr && format->Previewable();
}

bool NameLess(std::wstring_view a, std::wstring_view b) {
  // "Rose01" and "rose1" tie naturally; the raw comparison then puts 'R' (0x52) before 'r' (0x72),
  // so the order stays strict.
  if (const int natural = CompareNatural(a, b); natural != 0) return natural < 0;
  return a < b;
}

std::vector<fs::path> ListDesigns(const fs::path& folder) {
  std::vector<fs::path> designs;
  std::error_code error;
  // The error_code overloads keep the listing from throwing. A folder that cannot be opened leaves
  // the list empty.
  fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
  // A failed increment ends the loop but keeps the entries already read.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code kind_error;
    // kind_error is ignored: when the kind cannot be read, the entry is judged by its name alone.
    if (entries->is_directory(kind_error)) continue;
    if (IsDesignName(entries->path().filename())) designs.push_back(entries->path());
  }
  std::sort(designs.begin(), designs.end(), ByName);
  return designs;
}

void FolderBrowser::Open(const fs::path& design) {
  std::error_code error;
  if (fs::is_directory(design, error)) {
    designs_ = ListDesigns(design);
    // In an empty folder, current_ is the folder itself and index_ stays empty, so Place() reports
    // 0.
    current_ = designs_.empty() ? design : designs_.front();
    index_ = designs_.empty() ? std::nullopt : std::optional<std::size_t>(0);
    return;
  }
  Place(design, ListDesigns(design.parent_path()));
}

void FolderBrowser::Place(const fs::path& design, std::vector<fs::path> listed) {
  current_ = design;
  designs_ = std::move(listed);
  // Matches by file name alone; each caller passes a listing of the design's own folder.
  const auto same = [&](const fs::path& listed) { return listed.filename() == design.filename(); };
  auto found = std::find_if(designs_.begin(), designs_.end(), same);
  if (found == designs_.end()) {
    // Opened on purpose though not a design by name, not listable, or gone
    // since: it takes its place in name order all the same.
    const auto place = std::upper_bound(designs_.begin(), designs_.end(), design, ByName);
    found = designs_.insert(place, design);
  }
  index_ = static_cast<std::size_t>(found - designs_.begin());
}

std::optional<fs::path> FolderBrowser::Step(bool forward) {
  if (!index_) return std::nullopt;
  // The folder is read again on every step, so added and deleted files take effect.
  std::vector<fs::path> listed = ListDesigns(current_.parent_path());
  std::optional<fs::path> target;
  if (forward) {
    // upper_bound finds the first name strictly after current_, which works even when current_ has
    // been deleted and is no longer listed.
    const auto after = std::upper_bound(listed.begin(), listed.end(), current_, ByName);
    if (after != listed.end()) target = *after;
  } else {
    // lower_bound finds the first name not before current_, so the element before it is the last
    // one strictly before.
    const auto before = std::lower_bound(listed.begin(), listed.end(), current_, ByName);
    if (before != listed.begin()) target = *std::prev(before);
  }
  // At either end the target is empty and current_ is placed again in the fresh listing, inserted
  // if it is gone.
  Place(target.value_or(current_), std::move(listed));
  return target;
}

std::optional<fs::path> FolderBrowser::Next() const {
  // The list does not wrap: the last design has no next one.
  if (!index_ || *index_ + 1 >= designs_.size()) return std::nullopt;
  return designs_[*index_ + 1];
}

std::optional<fs::path> FolderBrowser::Previous() const {
  if (!index_ || *index_ == 0) return std::nullopt;
  return designs_[*index_ - 1];
}

void FolderBrowser::MoveTo(const fs::path& design) {
  // Exact path equality. A path not in the cached list goes through Open, which reads the folder
  // again.
  const auto found = std::find(designs_.begin(), designs_.end(), design);
  if (found == designs_.end()) {
    Open(design);
    return;
  }
  current_ = design;
  index_ = static_cast<std::size_t>(found - designs_.begin());
}

}  // namespace fenwix::viewer
