#include "colors/colorfiles.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "platform/file.h"

namespace fenwix {

namespace {

using PathString = std::filesystem::path::string_type;
using PathChar = std::filesystem::path::value_type;

// Text files are read in blocks of this size.
constexpr std::size_t kTextBlockSize = 400;

#ifndef _WIN32
// The spellings besides all lower case that colour files are given on a
// case-sensitive file system: the extension (with its dot) all in capitals,
// as names from older disks often are, and with a capital first letter.
// Capitals come first, being first in byte order.
std::array<std::string, 2> OtherExtensionSpellings(std::string_view extension) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  std::string all_upper(extension);
  std::string title(extension);
  for (char& c : all_upper) c = upper(c);
  if (title.size() > 1) title[1] = upper(title[1]);
  return {all_upper, title};
}
#endif

// Calls `on_line` with every line of a text file: LF ends a line, CR is
// dropped wherever it stands, a last line without LF counts when not empty.
// Reading stops after kMaxColorTextBytes; a line cut there is dropped.
template <typename OnLine>
void ForEachTextLine(const std::filesystem::path& path, OnLine on_line) {
  File file(path, File::Mode::kRead);
  std::array<std::uint8_t, kTextBlockSize> block;
  std::string line;
  std::uint64_t total = 0;
  bool cut = false;
  for (;;) {
    if (total >= kMaxColorTextBytes) {
      cut = file.Size() > total;
      break;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), kMaxColorTextBytes - total));
    const std::size_t got = file.Read(std::span(block).first(want));
    if (got == 0) break;
    total += got;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = static_cast<char>(block[i]);
      if (c == '\r') continue;
      if (c == '\n') {
        on_line(std::string_view(line));
        line.clear();
      } else {
        line.push_back(c);
      }
    }
  }
  file.Close();
  if (!cut && !line.empty()) on_line(std::string_view(line));
}

// The text before the first comma, and the text after it; nothing without a comma.
struct Split {
  std::string_view head;
  std::string_view tail;
};
std::optional<Split> SplitAtComma(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  return Split{text.substr(0, comma), text.substr(comma + 1)};
}

// "red,green,blue": each a number taken modulo 256; the blue field is the
// rest of the line.
std::optional<Colorref> ParseRgb(std::string_view text) {
  const std::optional<Split> red = SplitAtComma(text);
  if (!red) return std::nullopt;
  const std::optional<Split> green = SplitAtComma(red->tail);
  if (!green) return std::nullopt;
  const std::optional<std::int32_t> r = ParseColorNumber(red->head);
  const std::optional<std::int32_t> g = ParseColorNumber(green->head);
  const std::optional<std::int32_t> b = ParseColorNumber(green->tail);
  if (!r || !g || !b) return std::nullopt;
  return MakeColor(static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*b));
}

// ".edr": the file's bytes replace the table's slot values byte for byte
// (red, green, blue, 0 each; slot 1 first). A file of exactly 37 values
// carries the background as its last one; after a full table of 254 values
// the next 4 bytes are the background.
void ReadEdrFile(const std::filesystem::path& path, ColorState& state) {
  constexpr std::size_t kBackgroundIsSlot = 37;
  std::array<std::uint8_t, kEdrFileBytes> bytes{};
  File file(path, File::Mode::kRead);
  const std::size_t got = file.Read(bytes);
  file.Close();
  const std::size_t table_bytes = std::min(got, kEdrTableBytes);
  for (std::size_t j = 0; j < table_bytes; ++j) {
    Colorref& slot = state.colors[j / 4];
    const unsigned shift = 8 * static_cast<unsigned>(j % 4);
    slot = (slot & ~(Colorref{0xFF} << shift)) | (Colorref{bytes[j]} << shift);
  }
  if (table_bytes / 4 == kBackgroundIsSlot) {
    state.background = state.colors[kBackgroundIsSlot - 1];
  } else if (got > kEdrTableBytes) {
    // Bytes of the value that the file does not supply read as 0.
    Colorref background = 0;
    for (std::size_t j = kEdrTableBytes; j < got; ++j) {
      background |= Colorref{bytes[j]} << (8 * (j - kEdrTableBytes));
    }
    state.background = background;
  }
}

}  // namespace

std::filesystem::path CompanionPath(const std::filesystem::path& design, std::string_view extension) {
  PathString text = design.native();
  const std::size_t dot = text.rfind(PathChar('.'));
  if (dot != PathString::npos && dot >= FileNameStart(text)) text.erase(dot);
  for (char c : extension) text.push_back(static_cast<PathChar>(c));
  return std::filesystem::path(std::move(text));
}

std::optional<std::filesystem::path> FindCompanion(const std::filesystem::path& design,
                                                   std::string_view extension) {
  const std::filesystem::path exact = CompanionPath(design, extension);
  if (IsRegularFile(exact)) return exact;
#ifndef _WIN32
  // A case-sensitive file system. Only the spellings real colour files use
  // are tried, by name, so that a preview costs the same in a folder of
  // 20,000 files as alone (a thumbnailer pays it once per file). Listing the
  // folder would also find mixed spellings such as "name.eDr"; those are
  // given up for that.
  for (const std::string& spelling : OtherExtensionSpellings(extension)) {
    std::filesystem::path candidate = CompanionPath(design, spelling);
    if (IsRegularFile(candidate)) return candidate;
  }
#endif
  return std::nullopt;
}

std::optional<std::int32_t> ParseColorNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // Decimal values stay within the 32-bit signed range; hexadecimal ones may
  // use all 32 bits and wrap, as such fields are written.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(negative ? (0 - value) : value);
  return static_cast<std::int32_t>(bits);
}

bool ParseColorLine(std::string_view line, ColorState& state) {
  constexpr std::string_view kBackground = "Background";
  constexpr std::string_view kNeedle = "Needle ";
  const bool background = line.find(kBackground) != std::string_view::npos;
  std::int32_t needle = 0;
  std::string_view fields = line;
  if (!background) {
    if (line.find(kNeedle) == std::string_view::npos) return false;
    fields = line.substr(kNeedle.size());
    const std::optional<Split> number = SplitAtComma(fields);
    if (!number) return false;
    const std::optional<std::int32_t> n = ParseColorNumber(number->head);
    if (!n) return false;
    needle = *n;
  }
  // The first two fields (the needle number or a label, and a name) are not
  // colour components.
  const std::optional<Split> first = SplitAtComma(fields);
  if (!first) return false;
  const std::optional<Split> second = SplitAtComma(first->tail);
  if (!second) return false;
  const std::optional<Colorref> color = ParseRgb(second->tail);
  if (!color) return false;
  if (background) {
    StoreThreadColor(state, 0, *color);
    return true;
  }
  if (needle < 1 || needle > kThreadSlots) return false;
  StoreThreadColor(state, needle, *color);
  StoreThreadName(state, needle, second->head);
  return true;
}

bool ParseColLine(std::string_view line, ColorState& state, int& counter) {
  const std::optional<Split> name = SplitAtComma(line);
  if (!name) return false;
  const std::optional<Colorref> color = ParseRgb(name->tail);
  if (!color) return false;
  StoreThreadColor(state, counter, *color);
  StoreThreadName(state, counter, name->head);
  if (counter <= kThreadSlots) ++counter;  // later lines land nowhere either way
  return true;
}

bool ReadColorFile(const std::filesystem::path& path, ColorState& state) {
  if (DesignExtension(path) != ".txt") {
    ReadEdrFile(path, state);
    return true;
  }
  bool applied = false;
  ForEachTextLine(path, [&](std::string_view line) { applied = ParseColorLine(line, state) || applied; });
  return applied;
}

void ReadColFile(const std::filesystem::path& path, ColorState& state) {
  int counter = 1;
  bool first = true;
  ForEachTextLine(path, [&](std::string_view line) {
    if (first) {
      first = false;  // the first line (a count) is not read
      return;
    }
    ParseColLine(line, state, counter);
  });
}

}  // namespace fenwix
