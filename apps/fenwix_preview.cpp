// fenwix-preview: previews embroidery designs as the context menu does.
//
//   fenwix-preview FILE... [-o OUT.png] [--json] [--no-png] [--settings FENWIX.INI] [--size WxH] [--jobs N]
//   fenwix-preview --thumbnail N FILE... [-o OUT.png] [--json] [--no-png] [--jobs N]
//   fenwix-preview --view WxH [--region X0,Y0,X1,Y1] [--upto N] [--thread-width MM] [--look LOOK]
//                  [--background #RRGGBB] FILE... [-o OUT.png]
//
// Writes each design's framed preview (or its transparent thumbnail) as a PNG
// (by default the design's file name with .png, in the current folder) and
// prints the menu's three lines, or with --json one JSON object per file. As
// a thumbnailer (--thumbnail without --json) it prints nothing on standard
// output. A PNG is written whole or not at all: an existing file is replaced
// only by a complete new one. Designs are previewed on --jobs threads; what
// is printed and written is the same as with one, in the order of the arguments.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "designjson.h"
#include "outputfile.h"
#include "orderedjobs.h"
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
    "                      [--jobs N]\n"
    "       fenwix-preview --thumbnail N FILE... [-o OUT.png] [--json] [--no-png] [--jobs N]\n"
    "       fenwix-preview --view WxH [--region X0,Y0,X1,Y1] [--upto N] [--thread-width MM]\n"
    "                      [--look flat|realistic] [--background #RRGGBB] FILE...\n"
    "                      [-o OUT.png] [--json] [--no-png] [--jobs N]\n"
    "  -o OUT.png        where to write the preview (one FILE only; default: FILE's name with .png,\n"
    "                    in the current folder)\n"
    "  --json            print one JSON object per file instead of the menu's lines\n"
    "  --no-png          write no picture\n"
    "  --settings FILE   read the preview settings from section [FENWIXForm] of FILE\n"
    "  --size WxH        the picture's size inside its frame (overrides the settings)\n"
    "  --thumbnail N     write the transparent thumbnail instead, N (8 to 2560) pixels on its\n"
    "                    longer side (at most 1024 are drawn); prints nothing unless --json\n"
    "  --jobs N          preview on N threads (1 to 256; default: one per core); the output is\n"
    "                    the same, in the order of the files\n"
    "  --version         print the program's version\n";

constexpr int kMaxJobs = 256;

struct Options {
  // As given: each becomes a path in the thread that previews it.
  std::vector<std::string_view> designs;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> settings;
  std::optional<std::pair<int, int>> size;
  std::optional<int> thumbnail;
  int jobs = 0;  // 0: one per core
  bool json = false;
  bool png = true;
  fenwix::app::ViewOptions view;
};

// Every line on standard error starts so.
constexpr std::string_view kProgram = "fenwix-preview: ";

// A design's picture goes into the current folder: its file name, with
// ".png" for extension. Only that name becomes a path, not the folders
// before it, which would be split for nothing.
std::filesystem::path PictureName(std::string_view design) {
  const std::size_t slash = design.find_last_of('/');
  return std::filesystem::path(slash == std::string_view::npos ? design : design.substr(slash + 1))
      .replace_extension(".png");
}

// Writes a picture's bytes to `png` through a temporary file beside it;
// returns false, having said why on one line, when it could not be written.
bool WritePicture(const std::filesystem::path& png, std::span<const std::uint8_t> bytes, std::ostream& err) {
  try {
    fenwix::app::WriteFileAtomically(png, bytes);
    return true;
  } catch (const fenwix::app::WriteError& e) {
    err << kProgram << e.what() << "\n";
  } catch (const std::exception& e) {
    err << kProgram << "cannot write " << png.string() << ": " << e.what() << "\n";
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
    } else if (arg == "--jobs") {
      const char* v = value(arg);
      if (v == nullptr) return std::nullopt;
      const std::string_view text = v;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.jobs);
      if (ec != std::errc() || end != text.data() + text.size() || options.jobs < 1 || options.jobs > kMaxJobs) {
        problem = "--jobs takes a number from 1 to 256";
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
    problem = options.thumbnail ? "--view and --thumbnail exclude each other"
                                : "--region, --upto, --thread-width, --look and --background need --view";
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
      std::cerr << kProgram << "settings file " << options->settings->string() << " cannot be used ("
                << file.problem << "); using the defaults\n";
    }
    settings = file.settings;
  }
  if (options->size) std::tie(settings.image_width, settings.image_height) = *options->size;
  const fenwix::PreviewParams params = fenwix::PreviewParams::From(settings);

  const std::vector<std::string_view>& designs = options->designs;
  // Where each design's picture goes. Designs of the same name share a
  // file, which ends up holding the picture of the last of them that has
  // one: only the last design of a name writes, once the others are done,
  // so no picture is written only to be replaced.
  std::vector<std::filesystem::path> pngs;
  std::unordered_map<std::string, std::vector<std::size_t>> same_png;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    pngs.push_back(options->output ? *options->output : PictureName(designs[i]));
    same_png[pngs.back().native()].push_back(i);
  }
  // For each design, the designs of its name (in argument order) and the
  // latest picture among those that are not the last.
  struct SharedPng {
    std::vector<std::size_t> designs;
    std::mutex mutex;
    std::optional<std::size_t> kept_from;
    std::vector<std::uint8_t> kept;
  };
  std::vector<SharedPng> shared(same_png.size());
  std::vector<SharedPng*> shared_of(designs.size());
  {
    std::size_t n = 0;
    for (auto& [png, indices] : same_png) {
      for (const std::size_t i : indices) shared_of[i] = &shared[n];
      shared[n++].designs = std::move(indices);
    }
  }

  const int jobs = options->jobs > 0 ? options->jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  fenwix::app::OrderedJobs run(designs.size(), jobs);
  // What each thread keeps from one design to the next.
  struct Worker {
    fenwix::PngWriter png;
    fenwix::CanvasScratch canvas;
    fenwix::Surface bitmap;
    fenwix::RgbaImage thumbnail;
  };
  std::vector<Worker> workers(static_cast<std::size_t>(run.threads()));
  // What a design prints, kept until its turn comes.
  struct Report {
    std::string out;
    std::string err;
    bool failed = false;
  };
  std::vector<Report> reports(designs.size());

  auto preview = [&](std::size_t i, int thread) {
    const std::filesystem::path design(designs[i]);
    Worker& worker = workers[static_cast<std::size_t>(thread)];
    Report& report = reports[i];
    std::ostringstream out;
    std::ostringstream err;
    try {
      const bool rgba = options->thumbnail.has_value() || options->view.size.has_value();
      std::string view_problem;
      fenwix::PreviewResult result =
          options->view.size  ? fenwix::app::DrawView(design, options->view, worker.thumbnail, view_problem)
          : options->thumbnail ? fenwix::PreviewThumbnail(design, *options->thumbnail, worker.thumbnail, &worker.canvas)
                               : fenwix::PreviewDesign(design, params, worker.bitmap, &worker.canvas);
      // Also the freedesktop thumbnailer: no blank picture where the icon belongs.
      if (options->thumbnail) fenwix::RefuseBlankThumbnail(result, worker.thumbnail);
      if (!view_problem.empty()) {
        err << kProgram << view_problem << "\n";
        report.failed = true;
      }
      std::span<const std::uint8_t> bytes;
      if (result.ok && view_problem.empty() && options->png) {
        try {
          bytes = rgba ? worker.png.Encode(worker.thumbnail) : worker.png.Encode(worker.bitmap);
        } catch (const std::exception& e) {
          err << kProgram << "cannot write " << pngs[i].string() << ": " << e.what() << "\n";
          report.failed = true;
        }
      }
      SharedPng& name = *shared_of[i];
      if (options->png && i != name.designs.back()) {
        // Kept for the last design of the name, if none after it has a picture.
        if (!bytes.empty()) {
          const std::lock_guard lock(name.mutex);
          if (!name.kept_from || *name.kept_from < i) {
            name.kept.assign(bytes.begin(), bytes.end());
            name.kept_from = i;
          }
        }
      } else if (options->png) {
        // The earlier designs of the name were taken before this one, so
        // they finish without waiting for it.
        for (const std::size_t earlier : name.designs) {
          if (earlier != i) run.WaitUntilDone(earlier);
        }
        if (bytes.empty() && name.kept_from) bytes = name.kept;
        if (!bytes.empty() && !WritePicture(pngs[i], bytes, err)) report.failed = true;
        std::vector<std::uint8_t>().swap(name.kept);
      }
      if (!result.ok) {
        report.failed = true;
        // The path as given, so that the user finds the file named.
        err << kProgram << design.string() << ": " << fenwix::app::FailureText(design, result) << "\n";
      }
      const std::vector<std::string> lines = fenwix::app::MenuLines(design, result, settings.units_mms);
      if (options->json) {
        out << fenwix::app::DesignJson(design, result, lines)
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
      } else if (!options->thumbnail) {
        for (const std::string& line : lines) out << line << "\n";
      }
    } catch (const std::exception& e) {
      err << kProgram << design.string() << ": " << e.what() << "\n";
      report.failed = true;
    }
    report.out = std::move(out).str();
    report.err = std::move(err).str();
  };

  int status = 0;
  run.Run(preview, [&](std::size_t i) {
    Report report = std::move(reports[i]);
    std::cerr << report.err;
    std::cout << report.out;
    if (report.failed) status = kExitFailure;
  });
  return status;
}
