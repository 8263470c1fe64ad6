// The bundled sample design previewed alone in its folder and among 20,000
// other files, as a thumbnailer walking a large folder meets it: the colour
// file lookup must not cost in proportion to the folder. The argument is the
// number of other files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/tempdir.h"
#include "preview/preview.h"

namespace {

void BM_PreviewInFolder(benchmark::State& state) {
  const fenwix::TempDir folder;
  const std::filesystem::path design = folder / "flower.dst";
  std::filesystem::copy_file(std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst", design);
  for (int i = 0; i < state.range(0); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "design%05d.dst", i);
    std::ofstream(folder / name).put('\0');
  }
  for (auto _ : state) {
    fenwix::Surface bitmap;
    const fenwix::PreviewResult r = fenwix::PreviewDesign(design, fenwix::PreviewParams{}, bitmap);
    if (!r.ok) state.SkipWithError("preview failed");
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_PreviewInFolder)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
