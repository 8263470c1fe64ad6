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

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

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
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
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
  settings.image_width = std::min(settings.image_width, kMaxPreviewSide);
  settings.image_height = std::min(settings.image_height, kMaxPreviewSide);
  const double pixels = static_cast<double>(settings.image_width) * settings.image_height;
  if (pixels > static_cast<double>(kMaxPreviewPixels)) {
    const double shrink = std::sqrt(static_cast<double>(kMaxPreviewPixels) / pixels);
    settings.image_width = std::max(1, static_cast<int>(settings.image_width * shrink));
    settings.image_height = std::max(1, static_cast<int>(settings.image_height * shrink));
  }
  return settings;
}

PreviewSettings ParsePreviewSettings(std::string_view ini_text) {
  PreviewSettings settings;
  bool in_section = false;
  std::istringstream lines{std::string(ini_text)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      const std::size_t close = text.find(']');
      in_section = close != std::string_view::npos && EqualsIgnoringCase(Trim(text.substr(1, close - 1)), kSettingsSection);
      continue;
    }
    if (!in_section) continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(text.substr(0, equals));
    const std::optional<int> value = ParseInteger(text.substr(equals + 1));
    if (!value) continue;
    if (EqualsIgnoringCase(key, "CALIB_WIDTH")) settings.calib_width = *value;
    else if (EqualsIgnoringCase(key, "CALIB_HEIGHT")) settings.calib_height = *value;
    else if (EqualsIgnoringCase(key, "CONTEXTMENU_IMAGEWIDTH")) settings.image_width = *value;
    else if (EqualsIgnoringCase(key, "CONTEXTMENU_IMAGEHEIGHT")) settings.image_height = *value;
    else if (EqualsIgnoringCase(key, "UNITS_MMS")) settings.units_mms = *value != 0;
  }
  if (settings.calib_width == 0) settings.calib_width = PreviewSettings::kDefaultCalibration;
  if (settings.calib_height == 0) settings.calib_height = PreviewSettings::kDefaultCalibration;
  return ClampPreviewSettings(settings);
}

PreviewSettings ReadPreviewSettings(const std::filesystem::path& ini_path) {
  std::ifstream in(ini_path, std::ios::binary);
  if (!in) return PreviewSettings{};
  // Settings files are small; of a huge one only the first megabyte is read.
  constexpr std::streamsize kMaxSettingsBytes = 1 << 20;
  std::string text;
  std::array<char, 4096> chunk{};
  while (static_cast<std::streamsize>(text.size()) < kMaxSettingsBytes) {
    const std::streamsize room = kMaxSettingsBytes - static_cast<std::streamsize>(text.size());
    in.read(chunk.data(), std::min<std::streamsize>(static_cast<std::streamsize>(chunk.size()), room));
    text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  return ParsePreviewSettings(text);
}

}  // namespace fenwix
