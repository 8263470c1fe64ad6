// The words of the menu, shared by the shell extension and the command line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "render/designinfo.h"

namespace fenwix {

inline constexpr std::string_view kCannotDisplayText = "File cannot be displayed.";
inline constexpr std::string_view kProbablyCorruptText = "Probably it is corrupted or not an embroidery file.";

// A length in tenths of a millimetre: millimetres with one decimal, or
// inches with two, a point as separator whatever the locale.
std::string FormatDesignSize(bool with_unit, bool metric, double length);

// "123.4x56.7 mm, 950 stitches"
std::string SizeLine(const DesignInfo& info, bool metric);
// "7 thread changes, 5 colors"
std::string ColorLine(const DesignInfo& info);
// The part of the path after the last separator, as the native string (UTF-16
// on Windows, for the wide menu functions).
std::filesystem::path::string_type NativeFileName(const std::filesystem::path& path);
// The same as narrow text: the native bytes on POSIX, UTF-8 on Windows.
std::string DisplayFileName(const std::filesystem::path& path);

}  // namespace fenwix
