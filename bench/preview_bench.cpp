// The whole preview of a generated 100,000-stitch .dst at the default
// settings: conversion, colours, both drawing passes, reduction, sharpening.
// Target on the project's machines: well under 10 ms a preview, with peak
// memory under 64 MB (run with /usr/bin/time -v to see the peak).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "support/tempdir.h"
#include "preview/preview.h"

namespace {

// One Tajima record of a move within +-121 (balanced ternary digits).
void PutRecord(std::vector<std::uint8_t>& out, int dx, int dy, std::uint8_t command) {
  auto digits = [](int v) {
    std::array<int, 5> d{};
    for (int& digit : d) {
      const int r = ((v % 3) + 3) % 3;
      digit = r == 2 ? -1 : r;
      v = (v - digit) / 3;
    }
    return d;
  };
  const auto x = digits(dx);
  const auto y = digits(dy);
  std::uint8_t b[3] = {0, 0, command};
  auto set = [](std::uint8_t& byte, int digit, int plus, int minus) {
    if (digit > 0) byte |= static_cast<std::uint8_t>(1 << plus);
    if (digit < 0) byte |= static_cast<std::uint8_t>(1 << minus);
  };
  set(b[0], x[0], 0, 1); set(b[1], x[1], 0, 1); set(b[0], x[2], 2, 3); set(b[1], x[3], 2, 3); set(b[2], x[4], 2, 3);
  set(b[0], y[0], 7, 6); set(b[1], y[1], 7, 6); set(b[0], y[2], 5, 4); set(b[1], y[3], 5, 4); set(b[2], y[4], 5, 4);
  out.insert(out.end(), b, b + 3);
}

// A 150 x 150 mm fill of 100,000 stitches in ten colours.
std::vector<std::uint8_t> GeneratedDst(int stitches) {
  std::vector<std::uint8_t> file(512, 0x20);
  int x = 0;
  for (int i = 0; i < stitches; ++i) {
    if (i > 0 && i % (stitches / 10) == 0) PutRecord(file, 0, 0, 0xC3);
    const int target = static_cast<int>(700 * std::sin(i * 0.05));
    const int dx = std::clamp(target - x, -70, 70);
    x += dx;
    PutRecord(file, dx, (i / 100) % 2 ? -1 : 1, 0x03);
  }
  PutRecord(file, 0, 0, 0xF3);
  return file;
}

void BM_PreviewDst100k(benchmark::State& state) {
  const fenwix::TempDir folder;
  const auto design = folder / "big.dst";
  {
    const std::vector<std::uint8_t> bytes = GeneratedDst(100000);
    std::ofstream(design, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : state) {
    fenwix::Surface bitmap;
    const fenwix::PreviewResult r = fenwix::PreviewDesign(design, fenwix::PreviewParams{}, bitmap);
    if (!r.ok) state.SkipWithError("preview failed");
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_PreviewDst100k)->Unit(benchmark::kMillisecond);

}  // namespace
