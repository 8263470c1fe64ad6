// The whole preview of the largest .hus of the corpus (FENWIX_CORPUS): three
// streams expanded, records written, colours, drawing. Skipped with a message
// when the corpus is not there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file.h"
#include "preview/preview.h"

namespace {

std::optional<std::filesystem::path> LargestCorpusHus() {
  const char* corpus = std::getenv("FENWIX_CORPUS");
  if (corpus == nullptr || !std::filesystem::is_directory(corpus)) return std::nullopt;
  std::optional<std::filesystem::path> largest;
  std::uintmax_t largest_size = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || fenwix::DesignExtension(entry.path()) != ".hus") continue;
    if (entry.file_size() > largest_size) {
      largest_size = entry.file_size();
      largest = entry.path();
    }
  }
  return largest;
}

void BM_PreviewLargestHus(benchmark::State& state) {
  const std::optional<std::filesystem::path> design = LargestCorpusHus();
  if (!design) {
    state.SkipWithError("no .hus found: set FENWIX_CORPUS to the design corpus");
    return;
  }
  state.SetLabel(design->filename().string());
  for (auto _ : state) {
    fenwix::Surface bitmap;
    const fenwix::PreviewResult r = fenwix::PreviewDesign(*design, fenwix::PreviewParams{}, bitmap);
    if (!r.ok) state.SkipWithError("preview failed");
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_PreviewLargestHus)->Unit(benchmark::kMillisecond);

}  // namespace
