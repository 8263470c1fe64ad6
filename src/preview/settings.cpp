/*
 * Turns the bytes of an INI file into PreviewSettings. The text is first decoded to 8-bit text,
 * with UTF-8 and UTF-16 told apart by their byte-order marks. Its lines are then read, keeping
 * only the integer entries of the [FENWIXForm] section, and the result is clamped to what the
 * renderer draws. LoadPreviewSettings reads at most a megabyte from disk and parses it, then
 * decodes the same bytes again to say why the file is of no use; the settings it returns are
 * whatever parsing gave.
 */
#include "preview/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "render/renderer.h"

namespace fenwix {

namespace {

// The cast to unsigned char keeps bytes above 0x7F, such as UTF-8 sequences, from reaching isspace
// as negative values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Sizes are compared first, so std::equal never reads past the end of b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Integers as the settings file stores them: decimal with an optional sign,
// or hexadecimal after "$" or "0x".
std::optional<int> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  // At most one leading sign is taken; a second one is refused just below, so "+-5" gives nothing.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;  // one sign only
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  // Parsing into long long lets a value past the int range be read before the range check; a value
  // too large even for that gives an error code instead.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing text such as "12abc" makes the whole value missing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The sign is applied after parsing: "-$10" is read as 16 in base 16, then becomes -16.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// Notepad saves "Unicode" as UTF-16 little endian with a byte-order mark,
// "Unicode big endian" with the other mark, and UTF-8 with or without one.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units after the mark, as UTF-8; a lone surrogate becomes
// U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  // Every code unit yields at least one byte, so this is a lower bound.
  out.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    // Little endian puts the low byte first: bytes 0x41 0x00 give unit 0x0041.
    return static_cast<char32_t>(big_endian ? first << 8 | second : second << 8 | first);
  };
  constexpr char32_t kReplacement = 0xFFFD;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char32_t c = unit(at);
    // A high surrogate pairs only when a whole second unit follows. For example, D83D then DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low unit; the loop then steps past the pair.
        at += 2;
        continue;
      }
    }
    // A surrogate that was not paired above is written as U+FFFD.
    AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? kReplacement : c);
  }
  return out;
}

// The settings text as 8-bit text, whichever of the encodings above it has.
std::string DecodeSettingsText(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return std::string(bytes.substr(kUtf8Mark.size()));
  if (bytes.substr(0, 2) == kUtf16LittleMark) return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == kUtf16BigMark) return Utf16ToUtf8(bytes.substr(2), true);
  // Without a mark the bytes pass unchanged. UTF-16 without its mark therefore keeps its NUL
  // bytes, and LoadPreviewSettings reports those.
  return std::string(bytes);
}

// Whether a trimmed line opens section [FENWIXForm].
bool OpensOurSection(std::string_view text) {
  if (text.empty() || text.front() != '[') return false;
  const std::size_t close = text.find(']');
  // The name runs from '[' to the first ']', trimmed and compared ignoring case, so "[ fenwixform
  // ]" opens the section.
  return close != std::string_view::npos && EqualsIgnoringCase(Trim(text.substr(1, close - 1)), kSettingsSection);
}

}  // namespace

PreviewSettings ClampPreviewSettings(PreviewSettings settings) {
  // A calibration the renderer cannot use is no calibration.
  if (settings.calib_width <= 0) settings.calib_width = PreviewSettings::kDefaultCalibration;
  if (settings.calib_height <= 0) settings.calib_height = PreviewSettings::kDefaultCalibration;
  // A picture size out of reach falls back to the default, a larger one is
  // shrunk to the largest picture the renderer draws, its aspect kept.
  if (settings.image_width <= 0 || settings.image_height <= 0) {
    settings.image_width = PreviewSettings::kDefaultImageWidth;
    settings.image_height = PreviewSettings::kDefaultImageHeight;
  }
  // Each side is capped on its own first; the total pixel count is checked next.
  settings.image_width = std::min(settings.image_width, kMaxPreviewSide);
  settings.image_height = std::min(settings.image_height, kMaxPreviewSide);
  const double pixels = static_cast<double>(settings.image_width) * settings.image_height;
  if (pixels > static_cast<double>(kMaxPreviewPixels)) {
    // One factor scales both sides, so the aspect is kept. Four times the allowed pixels gives
    // 0.5, halving each side; truncation keeps the product within the limit.
    const double shrink = std::sqrt(static_cast<double>(kMaxPreviewPixels) / pixels);
    // max(1, …) keeps a very thin picture at least one pixel across.
    settings.image_width = std::max(1, static_cast<int>(settings.image_width * shrink));
    settings.image_height = std::max(1, static_cast<int>(settings.image_height * shrink));
  }
  return settings;
}

PreviewSettings ParsePreviewSettings(std::string_view ini_text) {
  PreviewSettings settings;
  bool in_section = false;
  // The whole text is decoded before splitting at '\n'; a '\r' left by CRLF endings is removed by
  // Trim.
  std::istringstream lines{DecodeSettingsText(ini_text)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      // Every section header switches reading on or off, so entries count only while inside
      // [FENWIXForm].
      in_section = OpensOurSection(text);
      continue;
    }
    if (!in_section) continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(text.substr(0, equals));
    // The value is everything after the first '='; a repeated key overwrites the earlier value.
    const std::optional<int> value = ParseInteger(text.substr(equals + 1));
    // A value that is not an integer leaves the earlier value, or the default, in place.
    if (!value) continue;
    if (EqualsIgnoringCase(key, "CALIB_WIDTH")) settings.calib_width = *value;
    else if (EqualsIgnoringCase(key, "CALIB_HEIGHT")) settings.calib_height = *value;
    else if (EqualsIgnoringCase(key, "CONTEXTMENU_IMAGEWIDTH")) settings.image_width = *value;
    else if (EqualsIgnoringCase(key, "CONTEXTMENU_IMAGEHEIGHT")) settings.image_height = *value;
    else if (EqualsIgnoringCase(key, "UNITS_MMS")) settings.units_mms = *value != 0;
  }
  // A calibration of 0 would make ScaleX and ScaleY divide by zero.
  if (settings.calib_width == 0) settings.calib_width = PreviewSettings::kDefaultCalibration;
  if (settings.calib_height == 0) settings.calib_height = PreviewSettings::kDefaultCalibration;
  return ClampPreviewSettings(settings);
}

SettingsFile LoadPreviewSettings(const std::filesystem::path& ini_path) {
  SettingsFile file;
  std::error_code ec;
  // The error_code overloads never throw; a check that fails with an error also reports "no such
  // file".
  if (!std::filesystem::exists(ini_path, ec)) {
    file.problem = "no such file";
    return file;
  }
  if (!std::filesystem::is_regular_file(ini_path, ec)) {
    file.problem = "not a file";
    return file;
  }
  // Binary mode passes UTF-16 bytes and carriage returns on to decoding unchanged.
  std::ifstream in(ini_path, std::ios::binary);
  if (!in) {
    file.problem = "cannot be read";
    return file;
  }
  // Settings files are small; of a huge one only the first megabyte is read.
  constexpr std::streamsize kMaxSettingsBytes = 1 << 20;
  std::string bytes;
  std::array<char, 4096> chunk{};
  while (static_cast<std::streamsize>(bytes.size()) < kMaxSettingsBytes) {
    // room keeps the total at or under kMaxSettingsBytes even when the last chunk would overshoot.
    const std::streamsize room = kMaxSettingsBytes - static_cast<std::streamsize>(bytes.size());
    in.read(chunk.data(), std::min<std::streamsize>(static_cast<std::streamsize>(chunk.size()), room));
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    // A short read at the end of the file sets eof and fail, which ends the loop without being an
    // error.
    if (!in) break;
  }
  // Only badbit counts as a read failure; eof is the normal end of a small file.
  if (in.bad()) {
    file.problem = "cannot be read";
    return file;
  }
  // Parsing comes before the checks below, so the settings are filled even when a problem is
  // reported.
  file.settings = ParsePreviewSettings(bytes);
  // Text with NUL characters left is no settings text (UTF-16 without its
  // byte-order mark, UTF-32, a binary file); text without the section gives
  // nothing either.
  const std::string text = DecodeSettingsText(bytes);
  // The check runs on the decoded text, so UTF-16 with its mark passes while the same text without
  // the mark fails.
  if (text.find('\0') != std::string::npos) {
    file.problem = "not a text file (ANSI, UTF-8, or UTF-16 with its byte-order mark)";
    return file;
  }
  bool section = false;
  std::istringstream lines{text};
  // The loop stops at the first line that opens the section.
  for (std::string line; !section && std::getline(lines, line);) section = OpensOurSection(Trim(line));
  if (!section) file.problem = "no section [" + std::string(kSettingsSection) + "]";
  return file;
}

PreviewSettings ReadPreviewSettings(const std::filesystem::path& ini_path) {
  return LoadPreviewSettings(ini_path).settings;
}

}  // namespace fenwix
