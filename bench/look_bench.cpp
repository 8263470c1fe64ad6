// The views' wide threads, measured side by side in one run:
//   - a 2000 x 2000 whole view of each of the three largest corpus designs
//     (most stitches), drawn by the plain per-pixel drawing the views used
//     before (tests/support/pixelreference.h), by today's flat look and by the
//     realistic look; counters `speedup` (plain / flat, target >= 3) and
//     `realistic_over_flat` (target <= 1.5), in processor time (all threads);
//     `*_wall*` the same in wall time;
//   - the dearest design the program accepts: a 120 x 100 mm fill of 3.9
//     million short stitches covering its area 48 times, viewed whole at
//     4096 x 4096 in both looks against its 256-pixel thumbnail; counter
//     `over_thumbnail` (target <= 30).
// Run: FENWIX_CORPUS=/path/to/corpus build/.../bench/look_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "corpus_designs.h"
#include "preview/loadeddesign.h"
#include "render/renderer.h"
#include "support/pixelreference.h"

namespace {

constexpr int kCorpusViewSide = 2000;
constexpr int kLargestDesigns = 3;

// The processor time of `draw` (all its threads), so that other work on a
// shared machine does not count, and its wall time.
struct Times {
  double cpu = 0;
  double wall = 0;
  Times& operator+=(const Times& more) {
    cpu += more.cpu;
    wall += more.wall;
    return *this;
  }
};
Times Seconds(const std::function<void()>& draw) {
  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t start = std::clock();
  draw();
  const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  return Times{cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count()};
}

std::vector<std::filesystem::path> LargestCorpusDesigns() {
  std::vector<std::pair<std::int64_t, std::filesystem::path>> sized;
  for (const auto& path : fenwix::bench::CorpusDesigns()) {
    const fenwix::LoadedDesign design = fenwix::LoadedDesign::FromFile(path);
    if (design.Ok()) sized.emplace_back(design.StitchCount(), path);
  }
  std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::filesystem::path> largest;
  for (const auto& [count, path] : sized) {
    if (static_cast<int>(largest.size()) == kLargestDesigns) break;
    largest.push_back(path);
  }
  return largest;
}

// Arg: which of the largest designs, 0 the largest.
void BM_View2000PlainFlatRealistic(benchmark::State& state) {
  const auto largest = LargestCorpusDesigns();
  if (static_cast<int>(largest.size()) <= state.range(0)) {
    state.SkipWithError("no corpus (set FENWIX_CORPUS)");
    return;
  }
  const std::filesystem::path& path = largest[static_cast<std::size_t>(state.range(0))];
  const fenwix::LoadedDesign design = fenwix::LoadedDesign::FromFile(path);
  fenwix::ViewRequest request;
  request.width = request.height = kCorpusViewSide;
  request.region = design.Extent();
  fenwix::ViewRequest realistic = request;
  realistic.look = fenwix::ViewLook::kRealistic;
  fenwix::RgbaImage image;
  Times plain;
  Times flat;
  Times real;
  for (auto _ : state) {
    if (!fenwix::test::ReferenceView(*design.Design(), request, image)) state.SkipWithError("not wide thread");
    plain += Seconds([&] { fenwix::test::ReferenceView(*design.Design(), request, image); });
    flat += Seconds([&] { design.DrawView(request, image); });
    real += Seconds([&] { design.DrawView(realistic, image); });
    benchmark::DoNotOptimize(image.pixels.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain.cpu / n * 1e3;
  state.counters["flat_ms"] = flat.cpu / n * 1e3;
  state.counters["realistic_ms"] = real.cpu / n * 1e3;
  state.counters["speedup"] = plain.cpu / flat.cpu;
  state.counters["realistic_over_flat"] = real.cpu / flat.cpu;
  state.counters["flat_wall_ms"] = flat.wall / n * 1e3;
  state.counters["realistic_wall_ms"] = real.wall / n * 1e3;
  state.counters["speedup_wall"] = plain.wall / flat.wall;
  state.SetLabel(path.filename().string() + ", " + std::to_string(design.StitchCount()) + " stitches");
}
BENCHMARK(BM_View2000PlainFlatRealistic)->DenseRange(0, kLargestDesigns - 1)->Iterations(2)->Unit(benchmark::kSecond);

// Layers of running stitches 0.4 mm apart over 120 x 100 mm, each stitch
// about 0.37 mm, until `stitches` are sewn: one thread covering the area
// about 48 times.
std::shared_ptr<fenwix::StitchDesign> DenseFill(int stitches) {
  constexpr int kWidth = 1200;
  constexpr int kRowGap = 4;
  constexpr int kRows = 250;
  constexpr int kSteps[] = {4, 4, 3};
  std::vector<std::uint8_t> file(fenwix::kStitchHeaderSize, 0);
  file.reserve(file.size() + (static_cast<std::size_t>(stitches) + 1) * fenwix::kRecordSize);
  auto put = [&](int dx, int dy) {
    std::uint8_t flags = fenwix::kind::kStitch;
    if (dx < 0) flags |= fenwix::kSignX;
    if (dy < 0) flags |= fenwix::kSignY;
    file.push_back(flags);
    file.push_back(static_cast<std::uint8_t>(std::abs(dy)));
    file.push_back(static_cast<std::uint8_t>(std::abs(dx)));
  };
  int sewn = 0;
  int row = 0;
  int direction = 1;
  int x = 0;
  while (sewn < stitches) {
    for (int i = 0; sewn < stitches; ++i, ++sewn) {
      const int next = x + direction * kSteps[i % 3];
      if (next < 0 || next > kWidth) break;
      put(next - x, 0);
      x = next;
    }
    direction = -direction;
    // Down a row, or back to the top for the next layer.
    const int dy = ++row % kRows == 0 ? -kRowGap * (kRows - 1) : kRowGap;
    for (int left = dy; left != 0 && sewn < stitches; ++sewn) {
      const int step = std::clamp(left, -127, 127);
      put(0, -step);  // records count Y upwards
      left -= step;
    }
  }
  file.push_back(fenwix::kEndFlags);
  file.push_back(0);
  file.push_back(0);
  auto design = std::make_shared<fenwix::StitchDesign>();
  design->stitch_file = std::move(file);
  design->colors = fenwix::DefaultColorTable();
  return design;
}

void BM_DenseFillView4096OverThumbnail(benchmark::State& state) {
  constexpr int kStitches = 3'900'000;
  constexpr int kThumbnailSide = 256;
  const auto design = DenseFill(kStitches);
  fenwix::DesignInfo info;
  fenwix::ErrorFlag error = 0;
  fenwix::ReadThreadSequence(*design, info, error);
  fenwix::ViewRequest request;
  request.width = request.height = fenwix::kMaxViewSide;
  request.region = fenwix::WholeDesignRegion(info);
  request.look = state.range(0) == 0 ? fenwix::ViewLook::kFlat : fenwix::ViewLook::kRealistic;
  fenwix::RgbaImage image;
  fenwix::CanvasScratch scratch;
  Times view;
  Times thumbnail;
  for (auto _ : state) {
    thumbnail += Seconds([&] {
      fenwix::RenderThumbnail(design->stitch_file, design->colors, kThumbnailSide, image, info, error, scratch);
    });
    view += Seconds([&] { fenwix::RenderView(*design, request, image, error); });
    if (error != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["view_s"] = view.cpu / n;
  state.counters["thumbnail_s"] = thumbnail.cpu / n;
  state.counters["over_thumbnail"] = view.cpu / thumbnail.cpu;
  state.counters["view_wall_s"] = view.wall / n;
  state.counters["over_thumbnail_wall"] = view.wall / thumbnail.wall;
  state.SetLabel(std::to_string(info.StitchCount) + " stitches, " + std::to_string(info.Width() / 10) + " x " +
                 std::to_string(info.Height() / 10) + " mm, " + (state.range(0) == 0 ? "flat" : "realistic"));
}
BENCHMARK(BM_DenseFillView4096OverThumbnail)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
