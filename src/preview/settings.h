// The five preview settings, read from the main application's settings file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fenwix {

struct PreviewSettings {
  static constexpr int kDefaultCalibration = 60;  // millimetres per 200 pixels
  static constexpr int kDefaultImageWidth = 200;
  static constexpr int kDefaultImageHeight = 100;

  int calib_width = kDefaultCalibration;
  int calib_height = kDefaultCalibration;
  int image_width = kDefaultImageWidth;
  int image_height = kDefaultImageHeight;
  bool units_mms = true;

  double ScaleX() const { return 200.0 / calib_width; }
  double ScaleY() const { return 200.0 / calib_height; }
};

inline constexpr std::string_view kSettingsSection = "FENWIXForm";

// Brings the settings within what the renderer draws, so that no setting can
// make a good design fail: a calibration of 0 or less becomes 60, a picture
// side of 0 or less gives the default size, a larger picture than the
// renderer draws is shrunk to fit with its aspect kept.
PreviewSettings ClampPreviewSettings(PreviewSettings settings);

// Reads section "FENWIXForm" of an INI file: ANSI or UTF-8 text, with or
// without the UTF-8 byte-order mark, or UTF-16 with its byte-order mark
// (either byte order). A missing file or entry gives the default, a value
// that is not an integer counts as missing, and the result is clamped
// (ClampPreviewSettings). Never throws for a missing or unreadable file.
PreviewSettings ReadPreviewSettings(const std::filesystem::path& ini_path);
// The same, from the bytes of an INI file.
PreviewSettings ParsePreviewSettings(std::string_view ini_text);

// The settings of a file, and why none of it can be used when that is so
// (no such file, not a file, unreadable, not text, no [FENWIXForm] section):
// empty otherwise. The settings are then the defaults.
struct SettingsFile {
  PreviewSettings settings;
  std::string problem;
};
SettingsFile LoadPreviewSettings(const std::filesystem::path& ini_path);

}  // namespace fenwix
