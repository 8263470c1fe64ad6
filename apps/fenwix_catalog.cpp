// fenwix-catalog: a design library as one printable HTML page.
//
//   fenwix-catalog [-o OUT_DIR] [--jobs N] [--size N] PATH...
//
// Walks the folders given for designs, previews them on several threads and
// writes OUT_DIR/index.html, OUT_DIR/designs.jsonl and OUT_DIR/thumbs/. A
// second run on the same OUT_DIR previews only what changed.

#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace {

constexpr int kExitCannotWrite = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: fenwix-catalog [-o OUT_DIR] [--jobs N] [--size N] PATH...\n"
    "  PATH          a folder (searched with its subfolders) or a design file\n"
    "  -o OUT_DIR    where the catalogue goes (default: catalog); index.html, designs.jsonl, thumbs/\n"
    "  --jobs N      designs previewed at once (default: one per core)\n"
    "  --size N      longest side of the thumbnails in pixels, 8 to 2560 (default 256)\n";

std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<fenwix::catalog::Options> ParseArguments(int argc, char** argv, std::string& problem) {
  using fenwix::catalog::Options;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        problem = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    if (arg == "-o" || arg == "--output") {
      const auto v = value();
      if (!v) return std::nullopt;
      options.out_dir = std::string(*v);
    } else if (arg == "--jobs" || arg == "-j") {
      const auto v = value();
      if (!v) return std::nullopt;
      const auto jobs = ParseInt(*v, 1, fenwix::catalog::kMaxJobs);
      if (!jobs) {
        problem = "--jobs takes a number from 1 to " + std::to_string(fenwix::catalog::kMaxJobs);
        return std::nullopt;
      }
      options.jobs = *jobs;
    } else if (arg == "--size") {
      const auto v = value();
      if (!v) return std::nullopt;
      const auto size = ParseInt(*v, fenwix::kMinThumbnailSize, fenwix::kMaxThumbnailRequest);
      if (!size) {
        problem = "--size takes a number from " + std::to_string(fenwix::kMinThumbnailSize) + " to " +
                  std::to_string(fenwix::kMaxThumbnailRequest);
        return std::nullopt;
      }
      options.size = *size;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.roots.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      problem = "unknown option " + std::string(arg);
      return std::nullopt;
    } else {
      options.roots.emplace_back(arg);
    }
  }
  if (options.roots.empty()) {
    problem = "no folder or design given";
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  std::string problem;
  const auto options = ParseArguments(argc, argv, problem);
  if (!options) {
    std::cerr << "fenwix-catalog: " << problem << "\n" << kUsage;
    return kExitUsage;
  }
  try {
    const fenwix::catalog::Summary summary =
        fenwix::catalog::BuildCatalog(*options, std::cerr, fenwix::catalog::StderrStyle());
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", summary.seconds);
    std::cerr << "fenwix-catalog: " << summary.designs << " designs, " << summary.shown << " shown, "
              << summary.failed << " failed, " << summary.previewed << " previewed, " << seconds << "\n"
              << "fenwix-catalog: wrote " << (options->out_dir / "index.html").string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "fenwix-catalog: cannot write the catalogue: " << e.what() << "\n";
    return kExitCannotWrite;
  }
  return 0;
}
