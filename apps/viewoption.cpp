/*
 * Parses fenwix-preview's view options one name and value at a time into a ViewOptions, leaving a
 * message in `problem` for any value it rejects, then draws the requested view of a design into an
 * RGBA image. ParseViewOption sets `any` for every option it is given, even one it rejects, and
 * stores each accepted value. DrawView reads `size` without checking it, so it may only be called
 * once --view has been accepted. When no --region was given, the view covers the loaded design's
 * extent.
 */
#include "viewoption.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "preview/loadeddesign.h"

namespace fenwix::app {

namespace {

// Accepts only text that is wholly one number of this type: from_chars must consume every
// character, so "12x" and the empty string fail, and leading spaces or '+' are not taken.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Splits at the first 'x': "800x600" gives {800, 600}, while "800x600x2" fails because its height
// text "600x2" is not a whole number. Each side must be 1 to kMaxViewSide.
std::optional<std::pair<int, int>> ParseViewSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = ParseNumber<int>(text.substr(0, x));
  const auto h = ParseNumber<int>(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxViewSide || *h > kMaxViewSide) return std::nullopt;
  return std::pair{*w, *h};
}

// Says what is wrong in `problem` when the text is no region.
std::optional<ViewRegion> ParseRegion(std::string_view text, std::string& problem) {
  constexpr std::string_view kShape = "--region takes X0,Y0,X1,Y1 with X0 <= X1, Y0 <= Y1, not a point";
  std::vector<double> values;
  // Reads up to four comma-separated numbers, each finite and within plus or minus
  // kMaxViewCoordinate, and stops early when no comma is left.
  while (values.size() < 4) {
    const std::size_t comma = text.find(',');
    const auto v = ParseNumber<double>(text.substr(0, comma));
    if (!v || !std::isfinite(*v)) {
      problem = kShape;
      return std::nullopt;
    }
    if (std::abs(*v) > kMaxViewCoordinate) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%.0f", kMaxViewCoordinate);
      problem = std::string("--region takes numbers from -") + limit + " to " + limit + " (tenths of a millimetre)";
      return std::nullopt;
    }
    values.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // "0,0,10" stops at three values and fails here.
  const bool four = values.size() == 4 && text.find(',') == std::string_view::npos;
  const ViewRegion r = four ? ViewRegion{values[0], values[1], values[2], values[3]} : ViewRegion{};
  // A region of zero width or zero height passes ("0,0,0,10"), but a single point such as
  // "5,5,5,5" does not.
  if (!four || r.right < r.left || r.bottom < r.top || (r.right == r.left && r.bottom == r.top)) {
    problem = kShape;
    return std::nullopt;
  }
  return r;
}

// "#rrggbb", an opaque colour.
std::optional<RgbaColor> ParseColor(std::string_view text) {
  constexpr std::size_t kDigits = 6;
  // '#' and exactly six hex digits, either case: "#ff8000" gives red 255, green 128, blue 0, at
  // full alpha 255.
  if (text.size() != kDigits + 1 || text[0] != '#') return std::nullopt;
  std::uint32_t value = 0;
  const char* digits = text.data() + 1;
  const auto [end, ec] = std::from_chars(digits, digits + kDigits, value, 16);
  if (ec != std::errc() || end != digits + kDigits) return std::nullopt;
  return RgbaColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value), 255};
}

}  // namespace

const std::string_view kViewUsage =
    "  --view WxH        write the view of the design instead, W x H pixels (1 to 4096 each),\n"
    "                    an RGBA PNG, transparent where nothing is sewn\n"
    "  --region X0,Y0,X1,Y1  the part of the design to view, in tenths of a millimetre from the\n"
    "                    first stitch, Y downwards (default: the whole design)\n"
    "  --upto N          draw only the first N stitches in sewing order\n"
    "  --thread-width MM the thread's width (0.05 to 10; default 0.4)\n"
    "  --look LOOK       flat (lines of one colour, the default) or realistic (sewn thread\n"
    "                    with sheen and shadow)\n"
    "  --background #RRGGBB  the fabric's colour under the thread (default: transparent)\n";

bool IsViewOption(std::string_view name) {
  return name == "--view" || name == "--region" || name == "--upto" || name == "--thread-width" || name == "--look" ||
         name == "--background";
}

// `any` is set before the value is checked. A name that matches none of the branches below is
// taken as --thread-width, so callers test it with IsViewOption first.
bool ParseViewOption(std::string_view name, std::string_view value, ViewOptions& view, std::string& problem) {
  view.any = true;
  if (name == "--view") {
    view.size = ParseViewSize(value);
    if (!view.size) problem = "--view takes WxH, each 1 to 4096";
    return view.size.has_value();
  }
  if (name == "--region") {
    view.region = ParseRegion(value, problem);
    return view.region.has_value();
  }
  if (name == "--upto") {
    const auto n = ParseNumber<std::int64_t>(value);
    if (!n || *n < 0) {
      problem = "--upto takes a stitch count from 0";
      return false;
    }
    view.upto = *n;
    return true;
  }
  if (name == "--look") {
    if (value != "flat" && value != "realistic") {
      problem = "--look takes flat or realistic";
      return false;
    }
    view.look = value == "flat" ? ViewLook::kFlat : ViewLook::kRealistic;
    return true;
  }
  if (name == "--background") {
    const auto color = ParseColor(value);
    if (!color) {
      problem = "--background takes a colour as #rrggbb";
      return false;
    }
    view.background = *color;
    return true;
  }
  const auto mm = ParseNumber<double>(value);
  // The negated range test also rejects NaN, which fails both comparisons.
  if (!mm || !(*mm >= kMinThreadWidthMm && *mm <= kMaxThreadWidthMm)) {
    problem = "--thread-width takes millimetres from 0.05 to 10";
    return false;
  }
  view.thread_width_mm = *mm;
  return true;
}

PreviewResult DrawView(const std::filesystem::path& design, const ViewOptions& view, RgbaImage& image,
                       std::string& problem) {
  // A design that fails to load returns its result with `image` and `problem` untouched. Otherwise
  // the result comes back even when drawing fails, so callers check both the result and `problem`.
  const LoadedDesign loaded = LoadedDesign::FromFile(design);
  if (!loaded.Ok()) return loaded.Result();
  ViewRequest request;
  request.width = view.size->first;
  request.height = view.size->second;
  request.region = view.region ? *view.region : loaded.Extent();
  request.thread_width_mm = view.thread_width_mm;
  request.upto = view.upto;
  request.look = view.look;
  request.background = view.background;
  if (!loaded.DrawView(request, image)) problem = "the view cannot be drawn";
  return loaded.Result();
}

}  // namespace fenwix::app
