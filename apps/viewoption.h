// fenwix-preview's view options: --view WxH [--region X0,Y0,X1,Y1]
// [--upto N] [--thread-width MM] [--look flat|realistic] [--background
// #rrggbb], the engine's view of a design as a PNG,
// so that every front end's picture can be checked against the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "preview/preview.h"
#include "render/view.h"

namespace fenwix::app {

struct ViewOptions {
  std::optional<std::pair<int, int>> size;  // --view: when set, the view is drawn
  std::optional<ViewRegion> region;         // default: the whole design
  std::int64_t upto = kAllStitches;
  double thread_width_mm = kDefaultThreadWidthMm;
  ViewLook look = ViewLook::kFlat;
  RgbaColor background = kTransparent;
  bool any = false;  // some view option was given
};

// True when `name` is one of the view options; each takes a value.
bool IsViewOption(std::string_view name);

// Takes one view option and its value; false with `problem` set when the
// value is not valid.
bool ParseViewOption(std::string_view name, std::string_view value, ViewOptions& view, std::string& problem);

// The usage lines of the view options.
extern const std::string_view kViewUsage;

// Loads the design and draws its view over its background into `image`. The result is the design's preview result; a view the engine
// refuses leaves `problem` saying why.
PreviewResult DrawView(const std::filesystem::path& design, const ViewOptions& view, RgbaImage& image,
                       std::string& problem);

}  // namespace fenwix::app
