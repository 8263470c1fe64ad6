// The engine's views and stitch player, as the viewer and the preview pane
// use them:
//   - a 4096 x 4096 view of the largest corpus design (most stitches), whole;
//   - a 1000 x 800 view zoomed to one stitch of a one-metre design, beside the
//     same view of a small design: the cost follows the records and the
//     picture, not the design's extent;
//   - the stitch player stepped one stitch at a time through a 100,000-stitch
//     design (a 1000 x 800 view of all of it), the time per stitch.
// Targets on the project's machines: the 4096 view well under a second, the
// zoomed view within a few milliseconds and no dearer than the small
// design's, a player step within microseconds (not growing with N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "corpus_designs.h"
#include "preview/loadeddesign.h"

namespace {

using fenwix::StitchRecord;

// A stitch file in memory: zigzags of short stitches, rows `row_gap` apart,
// moved across by long jumps so that the design spans `span` units.
std::shared_ptr<fenwix::StitchDesign> SyntheticDesign(int stitches, int span) {
  std::vector<std::uint8_t> file(fenwix::kStitchHeaderSize, 0);
  auto put = [&](int dx, int dy, std::uint8_t kind) {
    std::uint8_t flags = kind;
    if (dx < 0) flags |= fenwix::kSignX;
    if (dy < 0) flags |= fenwix::kSignY;
    file.push_back(flags);
    file.push_back(static_cast<std::uint8_t>(std::abs(dy)));
    file.push_back(static_cast<std::uint8_t>(std::abs(dx)));
  };
  constexpr int kStitchesPerRow = 200;
  int x = 0;
  int row = 0;
  for (int i = 0; i < stitches; ++i) {
    if (i % kStitchesPerRow == 0 && i > 0) {
      // To the next block, across the design: long jumps of at most 127.
      const int target = (row * 997) % std::max(span - 200, 1);
      ++row;
      while (x != target) {
        const int step = std::clamp(target - x, -127, 127);
        put(step, 0, fenwix::kind::kJump);
        x += step;
      }
      if (row % 50 == 0) put(0, 0, fenwix::kColorChangeFlags & fenwix::kKindMask);
    }
    const int dx = i % 2 == 0 ? 25 : -24;
    put(dx, (i / kStitchesPerRow) % 2 == 0 ? 1 : -1, fenwix::kind::kStitch);
    x += dx;
  }
  put(0, 0, fenwix::kEndFlags & fenwix::kKindMask);
  auto design = std::make_shared<fenwix::StitchDesign>();
  design->stitch_file = std::move(file);
  design->colors = fenwix::DefaultColorTable();
  return design;
}

fenwix::DesignInfo Figures(const fenwix::StitchDesign& design) {
  fenwix::DesignInfo info;
  fenwix::ErrorFlag error = 0;
  fenwix::ReadThreadSequence(design, info, error);
  return info;
}

void BM_View4096LargestCorpusDesign(benchmark::State& state) {
  std::filesystem::path largest;
  std::int64_t most = -1;
  for (const auto& path : fenwix::bench::CorpusDesigns()) {
    const fenwix::LoadedDesign design = fenwix::LoadedDesign::FromFile(path);
    if (design.Ok() && design.StitchCount() > most) {
      most = design.StitchCount();
      largest = path;
    }
  }
  if (most < 0) {
    state.SkipWithError("no corpus (set FENWIX_CORPUS)");
    return;
  }
  const fenwix::LoadedDesign design = fenwix::LoadedDesign::FromFile(largest);
  fenwix::ViewRequest request;
  request.width = request.height = fenwix::kMaxViewSide;
  request.region = design.Extent();
  fenwix::RgbaImage image;
  for (auto _ : state) {
    if (!design.DrawView(request, image)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(largest.filename().string() + ", " + std::to_string(most) + " stitches");
}
BENCHMARK(BM_View4096LargestCorpusDesign)->Unit(benchmark::kMillisecond);

// Arg: the design's span in design units (10000: one metre; 1000: 10 cm).
void BM_View1000x800ZoomedToOneStitch(benchmark::State& state) {
  const auto design = SyntheticDesign(20000, static_cast<int>(state.range(0)));
  const fenwix::DesignInfo info = Figures(*design);
  fenwix::ViewRequest request;
  request.width = 1000;
  request.height = 800;
  // Around the first stitch: finer than the finest scale, so 40 pixels a millimetre.
  request.region = fenwix::ViewRegion{0, -2, 25, 2};
  fenwix::RgbaImage image;
  for (auto _ : state) {
    fenwix::ErrorFlag error = 0;
    fenwix::RenderView(*design, request, image, error);
    if (error != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::to_string(info.Width() / 10) + " mm wide");
}
BENCHMARK(BM_View1000x800ZoomedToOneStitch)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

// Every stitch of a 100,000-stitch design, one Step() each; the time per
// stitch is the time per iteration.
void BM_PlayerStepThrough100kStitches(benchmark::State& state) {
  const auto design = SyntheticDesign(100000, 2000);
  fenwix::ViewRequest request;
  request.width = 1000;
  request.height = 800;
  request.region = fenwix::WholeDesignRegion(Figures(*design));
  request.thread_width_mm = state.range(0) / 10.0;
  fenwix::ErrorFlag error = 0;
  std::unique_ptr<fenwix::StitchPlayer> player;
  for (auto _ : state) {
    if (!player || !player->Step()) {
      state.PauseTiming();
      error = 0;
      player = std::make_unique<fenwix::StitchPlayer>(design, request, error);
      state.ResumeTiming();
      if (error != 0 || !player->Step()) state.SkipWithError("refused");
    }
  }
  state.SetLabel(player ? std::to_string(player->StitchCount()) + " stitches" : "");
}
// At 5 pixels a millimetre: 0.2 mm is drawn as the thumbnail draws, 1 mm as wide thread.
BENCHMARK(BM_PlayerStepThrough100kStitches)->Arg(2)->Arg(10)->Iterations(100001)->Unit(benchmark::kMicrosecond);

}  // namespace
