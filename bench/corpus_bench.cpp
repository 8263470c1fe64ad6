// Every design of the corpus (FENWIX_CORPUS) previewed in one process at the
// default settings, as a file manager walking a folder would: conversion,
// colours, drawing, and in the second benchmark the PNG written too. One
// iteration is one pass over the whole corpus; the counter "per_design" is
// the mean cost of one design (also of its thumbnail, last). Designs that
// fail count as well: a file manager meets those too. Skipped with a message
// without a corpus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "corpus_designs.h"
#include "platform/png.h"
#include "support/tempdir.h"
#include "preview/preview.h"

namespace {

void PreviewCorpus(benchmark::State& state, bool write_png) {
  const std::vector<std::filesystem::path> designs = fenwix::bench::CorpusDesigns();
  if (designs.empty()) {
    state.SkipWithError("no designs: set FENWIX_CORPUS to the design corpus");
    return;
  }
  const fenwix::TempDir out;
  const std::filesystem::path png = out / "preview.png";
  int failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::filesystem::path& design : designs) {
      fenwix::Surface bitmap;
      const fenwix::PreviewResult r = fenwix::PreviewDesign(design, fenwix::PreviewParams{}, bitmap);
      if (!r.ok) {
        ++failed;
        continue;
      }
      if (write_png) fenwix::WritePng(bitmap, png);
      benchmark::DoNotOptimize(bitmap);
    }
  }
  state.counters["designs"] = static_cast<double>(designs.size());
  state.counters["failed"] = failed;
  state.counters["per_design"] = benchmark::Counter(static_cast<double>(designs.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_CorpusPreview(benchmark::State& state) { PreviewCorpus(state, false); }
void BM_CorpusPreviewPng(benchmark::State& state) { PreviewCorpus(state, true); }
BENCHMARK(BM_CorpusPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusPreviewPng)->Unit(benchmark::kMillisecond);

// Every design's thumbnail at the size a file manager asks for, outlined, as
// Dolphin's worker draws it for each look at a folder (it keeps no cache of
// them, so that a changed colour file shows). "slowest" is the dearest
// design of the last pass.
void BM_CorpusThumbnail(benchmark::State& state) {
  const std::vector<std::filesystem::path> designs = fenwix::bench::CorpusDesigns();
  if (designs.empty()) {
    state.SkipWithError("no designs: set FENWIX_CORPUS to the design corpus");
    return;
  }
  const int size = static_cast<int>(state.range(0));
  fenwix::CanvasScratch canvas;
  double slowest = 0;
  for (auto _ : state) {
    slowest = 0;
    for (const std::filesystem::path& design : designs) {
      const auto start = std::chrono::steady_clock::now();
      fenwix::RgbaImage picture;
      benchmark::DoNotOptimize(fenwix::PreviewThumbnail(design, size, picture, &canvas));
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["designs"] = static_cast<double>(designs.size());
  state.counters["slowest_ms"] = slowest * 1000.0;
  state.counters["per_design"] = benchmark::Counter(static_cast<double>(designs.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_CorpusThumbnail)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
