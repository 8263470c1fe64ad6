/*
 * Builds the menu's size, stitch and colour lines and the file name shown with them. Numbers are
 * formatted from integers, so the decimal point does not depend on locale.
 */
#include "preview/menutext.h"

#include <cmath>
#include <cstdio>

#include "platform/file.h"
#include "stitch/numeric.h"

namespace fenwix {

namespace {

// Fixed-point text of value / divisor with `decimals` places, rounded half to
// even, built from integers so no locale can change the separator.
std::string FixedPoint(double length, int divisor, int decimals) {
  // Any decimals other than 1 scale by 100. Metric: 1234 tenths of a millimetre times 10 over 10
  // gives 1234 units, "123.4". Inches: 1234 times 100 over 254 is 485.8, rounded to 486, "4.86".
  const double scale = decimals == 1 ? 10.0 : 100.0;
  const std::int64_t units = RoundHalfEven(length * scale / divisor);
  // The sign is printed separately because for -5 units the integer part 0 would lose it; -5
  // prints "-0.5".
  const std::int64_t magnitude = units < 0 ? -units : units;
  const auto step = static_cast<std::int64_t>(scale);
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld.%0*lld", units < 0 ? "-" : "",
                static_cast<long long>(magnitude / step), decimals,
                static_cast<long long>(magnitude % step));
  return text;
}

}  // namespace

std::string FormatDesignSize(bool with_unit, bool metric, double length) {
  if (metric) return FixedPoint(length, 10, 1) + (with_unit ? " mm" : "");
  return FixedPoint(length, 254, 2) + (with_unit ? " inches" : "");
}

std::string SizeLine(const DesignInfo& info, bool metric) {
  return FormatDesignSize(false, metric, info.Width()) + "x" + FormatDesignSize(true, metric, info.Height()) +
         ", " + std::to_string(info.StitchCount) + " stitches";
}

std::string ColorLine(const DesignInfo& info) {
  return std::to_string(info.ThreadChanges) + " thread changes, " + std::to_string(info.DistinctColors) +
         " colors";
}

std::filesystem::path::string_type NativeFileName(const std::filesystem::path& path) {
  // Takes the native string from the index FileNameStart gives, without conversion.
  return path.native().substr(FileNameStart(path.native()));
}

std::string DisplayFileName(const std::filesystem::path& path) {
#ifdef _WIN32
  // UTF-8, built from the wide name, which holds every character.
  const std::u8string name = std::filesystem::path(NativeFileName(path)).u8string();
  // The char8_t bytes are copied one by one into a plain string, keeping the UTF-8 encoding.
  return std::string(name.begin(), name.end());
#else
  return NativeFileName(path);
#endif
}

}  // namespace fenwix
