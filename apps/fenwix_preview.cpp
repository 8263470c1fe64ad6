// fenwix-preview: previews embroidery designs as the context menu does.
//
//   fenwix-preview FILE... [-o OUT.png] [--json] [--no-png] [--settings FENWIX.INI] [--size WxH]
//   fenwix-preview --thumbnail N FILE... [-o OUT.png] [--json] [--no-png]
//   fenwix-preview --view WxH [--region X0,Y0,X1,Y1] [--upto N] [--thread-width MM] FILE... [-o OUT.png]
//
// Writes each design's framed preview (or its transparent thumbnail) as a PNG
// (by default the design's file name with .png, in the current folder) and
// prints the menu's three lines, or with --json one JSON object per file. As
// a thumbnailer (--thumbnail without --json) it prints nothing on standard
// output. A PNG is written whole or not at all: an existing file is replaced
// only by a complete new one.

#include <charconv>
#include <cstdio>
#include <tuple>
#include <utility>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "designjson.h"
#include "outputfile.h"
#include "viewoption.h"
#include "platform/png.h"
#include "platform/surface.h"
#include "preview/menutext.h"
#include "preview/preview.h"
#include "preview/settings.h"
#include "render/renderer.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: fenwix-preview FILE... [-o OUT.png] [--json] [--no-png] [--settings FENWIX.INI] [--size WxH]\n"
    "       fenwix-preview --thumbnail N FILE... [-o OUT.png] [--json] [--no-png]\n"
    "       fenwix-preview --view WxH [--region X0,Y0,X1,Y1] [--upto N] [--thread-width MM] FILE...\n"
    "                      [-o OUT.png] [--json] [--no-png]\n"
    "  -o OUT.png        where to write the preview (one FILE only; default: FILE's name with .png,\n"
    "                    in the current folder)\n"
    "  --json            print one JSON object per file instead of the menu's lines\n"
    "  --no-png          write no picture\n"
    "  --settings FILE   read the preview settings from section [FENWIXForm] of FILE\n"
    "  --size WxH        the picture's size inside its frame (overrides the settings)\n"
    "  --thumbnail N     write the transparent thumbnail instead, N (8 to 2560) pixels on its\n"
    "                    longer side (at most 1024 are drawn); prints nothing unless --json\n"
    "  --version         print the program's version\n";

struct Options {
  std::vector<std::filesystem::path> designs;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> settings;
  std::optional<std::pair<int, int>> size;
  std::optional<int> thumbnail;
  bool json = false;
  bool png = true;
  fenwix::app::ViewOptions view;
};

// Every line on standard error starts so.
constexpr std::string_view kProgram = "fenwix-preview: ";

// The picture of one design, encoded only when it is written.
struct Picture {
  fenwix::Surface bitmap;
  fenwix::RgbaImage thumbnail;
  bool is_thumbnail = false;
};

// Writes the picture to `png` through a temporary file beside it; returns
// false, having said why on one line, when it could not be written.
bool WritePicture(const std::filesystem::path& png, const Picture& picture) {
  try {
    const std::vector<std::uint8_t> bytes =
        picture.is_thumbnail ? fenwix::EncodeRgbaPng(picture.thumbnail) : fenwix::EncodePng(picture.bitmap);
    fenwix::app::WriteFileAtomically(png, bytes);
    return true;
  } catch (const fenwix::app::WriteError& e) {
    std::cerr << kProgram << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << kProgram << "cannot write " << png.string() << ": " << e.what() << "\n";
  }
  return false;
}

// "WxH" with both between 1 and 4096.
std::optional<std::pair<int, int>> ParseSize(std::string_view text) {
  constexpr int kMaxSide = 4096;
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<int> {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > kMaxSide) return std::nullopt;
    return v;
  };
  const auto w = number(text.substr(0, x));
  const auto h = number(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  if (static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) > fenwix::kMaxPreviewPixels) return std::nullopt;
  return std::pair{*w, *h};
}

std::optional<int> ParseThumbnailSize(std::string_view text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < fenwix::kMinThumbnailSize ||
      v > fenwix::kMaxThumbnailRequest) {
    return std::nullopt;
  }
  return v;
}

std::optional<Options> ParseArguments(int argc, char** argv, std::string& problem) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> const char* {
      if (i + 1 >= argc) {
        problem = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "-o" || arg == "--output") {
      const char* v = value(arg);
      if (v == nullptr) return std::nullopt;
      options.output = v;
    } else if (arg == "--settings") {
      const char* v = value(arg);
      if (v == nullptr) return std::nullopt;
      options.settings = v;
    } else if (arg == "--size") {
      const char* v = value(arg);
      if (v == nullptr) return std::nullopt;
      options.size = ParseSize(v);
      if (!options.size) {
        problem = "--size takes WxH, each 1 to 4096, at most 1048576 pixels in all";
        return std::nullopt;
      }
    } else if (arg == "--thumbnail") {
      const char* v = value(arg);
      if (v == nullptr) return std::nullopt;
      options.thumbnail = ParseThumbnailSize(v);
      if (!options.thumbnail) {
        problem = "--thumbnail takes a size from 8 to 2560";
        return std::nullopt;
      }
    } else if (fenwix::app::IsViewOption(arg)) {
      const char* v = value(arg);
      if (v == nullptr || !fenwix::app::ParseViewOption(arg, v, options.view, problem)) return std::nullopt;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-png") {
      options.png = false;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.designs.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      problem = "unknown option " + std::string(arg);
      return std::nullopt;
    } else {
      options.designs.emplace_back(arg);
    }
  }
  if (options.designs.empty()) {
    problem = "no design file given";
    return std::nullopt;
  }
  if (options.view.any && (!options.view.size || options.thumbnail)) {
    problem = options.thumbnail ? "--view and --thumbnail exclude each other" : "--region, --upto and --thread-width need --view";
    return std::nullopt;
  }
  if (options.output && options.designs.size() > 1) {
    problem = "-o takes one design file only";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") break;
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
      std::cout << kUsage << fenwix::app::kViewUsage;
      return 0;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::cout << "fenwix-preview " << FENWIX_VERSION << "\n";
      return 0;
    }
  }
  const std::optional<Options> options = ParseArguments(argc, argv, problem);
  if (!options) {
    std::cerr << kProgram << problem << "\n" << kUsage;
    return kExitUsage;
  }

  fenwix::PreviewSettings settings;
  if (options->settings) {
    const fenwix::SettingsFile file = fenwix::LoadPreviewSettings(*options->settings);
    // The defaults apply then, as in the menu; the user learns why.
    if (!file.problem.empty()) {
      std::cerr << "fenwix-preview: settings file " << options->settings->string() << " cannot be used ("
                << file.problem << "); using the defaults\n";
    }
    settings = file.settings;
  }
  if (options->size) std::tie(settings.image_width, settings.image_height) = *options->size;
  const fenwix::PreviewParams params = fenwix::PreviewParams::From(settings);

  int status = 0;
  for (const std::filesystem::path& design : options->designs) {
    Picture picture;
    picture.is_thumbnail = options->thumbnail.has_value() || options->view.size.has_value();
    std::string view_problem;
    fenwix::PreviewResult result =
        options->view.size  ? fenwix::app::DrawView(design, options->view, picture.thumbnail, view_problem)
        : options->thumbnail ? fenwix::PreviewThumbnail(design, *options->thumbnail, picture.thumbnail)
                             : fenwix::PreviewDesign(design, params, picture.bitmap);
    // Also the freedesktop thumbnailer: no blank picture where the icon belongs.
    if (options->thumbnail) fenwix::RefuseBlankThumbnail(result, picture.thumbnail);
    if (!view_problem.empty()) {
      std::cerr << kProgram << view_problem << "\n";
      status = kExitFailure;
    }
    if (result.ok && view_problem.empty() && options->png) {
      const std::filesystem::path png =
          options->output ? *options->output : std::filesystem::path(design.filename()).replace_extension(".png");
      if (!WritePicture(png, picture)) status = kExitFailure;
    }
    if (!result.ok) {
      status = kExitFailure;
      // The path as given, so that the user finds the file named.
      std::cerr << kProgram << design.string() << ": " << fenwix::app::FailureText(design, result) << "\n";
    }
    const std::vector<std::string> lines = fenwix::app::MenuLines(design, result, settings.units_mms);
    if (options->json) {
      std::cout << fenwix::app::DesignJson(design, result, lines)
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
    } else if (!options->thumbnail) {
      for (const std::string& line : lines) std::cout << line << "\n";
    }
  }
  return status;
}
