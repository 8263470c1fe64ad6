// fenwix-catalog: a design library as one printable HTML page.
//
//   fenwix-catalog [-o OUT_DIR] [--jobs N] [--size N] [--prune] [--wait] PATH...
//
// Walks the folders given for designs, previews them on several threads and
// writes OUT_DIR/index.html, OUT_DIR/designs.js, OUT_DIR/designs.jsonl and
// OUT_DIR/thumbs/. A second run on the same OUT_DIR previews only what
// changed. Ctrl-C stops it cleanly: the last catalogue stays as it was.

#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "catalog/catalog.h"

namespace {

// Returned for build errors, and also when some folders could not be read even though the page was
// written.
constexpr int kExitFailure = 1;
// Returned for bad arguments, and also when OUT_DIR is not a catalogue.
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // as a shell reports a run stopped by Ctrl-C

// Printed for --help and after every argument problem.
constexpr std::string_view kUsage =
    "usage: fenwix-catalog [-o OUT_DIR] [--jobs N] [--size N] [--prune] [--wait] PATH...\n"
    "  PATH          a folder (searched with its subfolders) or a design file\n"
    "  -o OUT_DIR    where the catalogue goes (default: catalog); index.html, designs.js,\n"
    "                designs.jsonl, thumbs/;\n"
    "                a new or empty folder, or one that fenwix-catalog wrote\n"
    "  --jobs N      designs previewed at once (default: one per core)\n"
    "  --size N      longest side of the thumbnails in pixels, 8 to 2560 (default 256;\n"
    "                at most 1024 are drawn)\n"
    "  --prune       accept a run that finds no design: the catalogue is emptied\n"
    "  --wait        wait for another run that is writing OUT_DIR instead of giving up\n"
    "  --version     print the program's version\n";

// Ctrl-C, a closed terminal or a polite kill: the signals are taken by one
// thread, which sets the flag the run watches; no handler runs in between.
class StopOnSignals {
 public:
  explicit StopOnSignals(std::atomic<bool>& stop) {
    sigemptyset(&signals_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
    // Blocked here, before any other thread starts, so every thread inherits it.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    // The watcher polls every 100 ms so that it notices the stop request the jthread makes on
    // destruction; it then leaves, and the join completes. The first signal only sets `stop`.
    // exchange returns the old value, so only a second signal reaches _Exit, which skips
    // destructors.
    watcher_ = std::jthread([this, &stop](std::stop_token token) {
      constexpr timespec kPoll{0, 100'000'000};
      while (!token.stop_requested()) {
        if (sigtimedwait(&signals_, nullptr, &kPoll) <= 0) continue;
        // A second one means now: the next run removes what is left.
        if (stop.exchange(true)) std::_Exit(kExitInterrupted);
      }
    });
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  // The same set is blocked for every thread and waited on by the watcher.
  sigset_t signals_{};
  // Declared after signals_, so it is destroyed first: the watcher is stopped and joined while the
  // set it waits on still exists.
  std::jthread watcher_;
};

// The whole text must be one decimal number in [low, high]. from_chars rejects a leading '+' or
// space, and "8x" fails because `end` stops at 'x'. Overflow gives result_out_of_range.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Reads argv once. An option that takes a value consumes the next argument even if that argument
// starts with '-'. On any problem it returns nullopt with `problem` set for main to print.
std::optional<fenwix::catalog::Options> ParseArguments(int argc, char** argv, std::string& problem) {
  using fenwix::catalog::Options;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances i, so the value is not read again as a path.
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
      if (v->empty()) {
        problem = std::string(arg) + " needs a folder name, not an empty one";
        return std::nullopt;
      }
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
    } else if (arg == "--prune") {
      options.prune = true;
    } else if (arg == "--wait") {
      options.wait = true;
    } else if (arg == "--") {
      // After "--", every argument is a path, even one that starts with '-'.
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
  // Help and version are checked before parsing, so they work even alongside bad arguments; the
  // scan stops at "--" as the parser does.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::cout << "fenwix-catalog " << FENWIX_VERSION << "\n";
      return 0;
    }
  }
  std::string problem;
  auto options = ParseArguments(argc, argv, problem);
  if (!options) {
    std::cerr << "fenwix-catalog: " << problem << "\n" << kUsage;
    return kExitUsage;
  }
  using fenwix::catalog::CatalogError;
  // Outlives both the signal watcher and BuildCatalog, which sees it through options->stop.
  std::atomic<bool> stop{false};
  fenwix::catalog::Summary summary;
  {
    // Constructed before BuildCatalog can start threads; the watcher is joined at the closing
    // brace, before the summary is printed.
    const StopOnSignals signals(stop);
    options->stop = &stop;
    try {
      summary = fenwix::catalog::BuildCatalog(*options, std::cerr, fenwix::catalog::StderrStyle());
    } catch (const CatalogError& e) {
      std::cerr << "fenwix-catalog: " << e.what() << "\n";
      // An interrupted run exits 130, as a shell reports Ctrl-C.
      switch (e.kind()) {
        case CatalogError::Kind::kNotCatalogue: return kExitUsage;
        case CatalogError::Kind::kInterrupted: return kExitInterrupted;
        default: return kExitFailure;
      }
    } catch (const std::exception& e) {
      std::cerr << "fenwix-catalog: " << e.what() << "\n";
      return kExitFailure;
    }
  }
  char seconds[32];
  // One decimal place: 12.345 seconds prints "12.3 s".
  std::snprintf(seconds, sizeof seconds, "%.1f s", summary.seconds);
  std::cerr << "fenwix-catalog: " << summary.designs << (summary.designs == 1 ? " design, " : " designs, ") << summary.shown << " shown, "
            << summary.failed << " failed, " << summary.previewed << " previewed, " << seconds << "\n";
  for (const fenwix::catalog::UnreadableFolder& folder : summary.unreadable) {
    std::cerr << "fenwix-catalog: folder not read: " << folder.path.string() << ": " << folder.reason << "\n";
  }
  if (!summary.unreadable.empty()) {
    std::cerr << "fenwix-catalog: " << summary.unreadable.size() << " folder(s) could not be read; "
              << summary.kept << " design(s) under them kept as the last run found them\n";
  }
  std::cerr << "fenwix-catalog: wrote " << (options->out_dir / "index.html").string() << "\n";
  // Any unread folder makes the run fail, although the catalogue was written.
  return summary.unreadable.empty() ? 0 : kExitFailure;
}
