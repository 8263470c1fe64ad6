// PNG encoding of the corpus previews (FENWIX_CORPUS) under zlib levels,
// strategies and row filters, to pick the encoder's settings: one iteration
// encodes every preview into memory; "bytes" is the total output and
// "per_picture" the mean cost of one. BM_WritePng is the shipped encoder,
// writing files. The first argument picks the picture size: 0 the default
// 200 x 100, 1 a 1000 x 1000 picture; the large pictures take about 1 GB and
// a minute, so they are made only when FENWIX_BENCH_LARGE is set.
//
// Run: FENWIX_CORPUS=... png_bench --benchmark_filter=BM_Settings/0/
// Arguments of BM_Settings: size, zlib level, strategy, row filter.
#include <benchmark/benchmark.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <zlib.h>
#include <libdeflate.h>

#include "corpus_designs.h"
#include "platform/deflate.h"
#include "platform/png.h"
#include "support/tempdir.h"
#include "preview/preview.h"

namespace {

constexpr std::array<std::pair<int, int>, 2> kSizes{{{200, 100}, {1000, 1000}}};

// The previews of every corpus design at one size, made once.
const std::vector<fenwix::Surface>& Pictures(std::size_t size) {
  static std::array<std::vector<fenwix::Surface>, kSizes.size()> pictures;
  static std::array<bool, kSizes.size()> made{};
  if (!made[size]) {
    made[size] = true;
    if (size > 0 && std::getenv("FENWIX_BENCH_LARGE") == nullptr) return pictures[size];
    fenwix::PreviewParams params;
    params.image_width = kSizes[size].first;
    params.image_height = kSizes[size].second;
    for (const std::filesystem::path& design : fenwix::bench::CorpusDesigns()) {
      fenwix::Surface bitmap;
      if (fenwix::PreviewDesign(design, params, bitmap).ok) pictures[size].push_back(std::move(bitmap));
    }
  }
  return pictures[size];
}

struct Settings {
  int level;
  int strategy;
  int filters;  // PNG_FILTER_* mask
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

std::size_t Encode(const fenwix::Surface& surface, const Settings& settings, std::vector<std::uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<std::size_t>(surface.Height()));
  for (int y = 0; y < surface.Height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(surface.Row(y).data());
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.Width()), static_cast<png_uint_32>(surface.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

constexpr std::array<int, 4> kStrategies{Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY};
constexpr std::array<const char*, 4> kStrategyNames{"default", "filtered", "rle", "huffman"};
constexpr std::array<int, 5> kFilters{PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH,
                                      PNG_ALL_FILTERS};
constexpr std::array<const char*, 5> kFilterNames{"none", "sub", "up", "paeth", "all"};

// Arguments: size, level, strategy index, filter index.
void BM_Settings(benchmark::State& state) {
  const auto& pictures = Pictures(static_cast<std::size_t>(state.range(0)));
  if (pictures.empty()) {
    state.SkipWithError("no pictures: set FENWIX_CORPUS (and FENWIX_BENCH_LARGE for size 1)");
    return;
  }
  const Settings settings{static_cast<int>(state.range(1)), kStrategies[static_cast<std::size_t>(state.range(2))],
                          kFilters[static_cast<std::size_t>(state.range(3))]};
  state.SetLabel(std::string(kStrategyNames[static_cast<std::size_t>(state.range(2))]) + " " +
                 kFilterNames[static_cast<std::size_t>(state.range(3))]);
  std::vector<std::uint8_t> out;
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const fenwix::Surface& picture : pictures) bytes += static_cast<double>(Encode(picture, settings, out));
  }
  state.counters["bytes"] = bytes;
  state.counters["per_picture"] = benchmark::Counter(static_cast<double>(pictures.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void SettingsTable(benchmark::internal::Benchmark* b) {
  for (int filter = 0; filter < static_cast<int>(kFilters.size()); ++filter) {
    // Levels matter to the default and filtered strategies only; below 4
    // the two are the same.
    for (int level : {1, 2, 3, 4, 6, 9}) b->Args({0, level, 0, filter});
    for (int level : {4, 6}) b->Args({0, level, 1, filter});
    b->Args({0, 1, 2, filter});
    b->Args({0, 1, 3, filter});
  }
  // The large pictures: libpng's defaults and the fast settings that stay
  // near their size at the default size.
  b->Args({1, 6, 1, 4});
  for (int level : {1, 3, 4}) b->Args({1, level, 0, 0});
  for (int filter : {0, 2, 3, 4}) b->Args({1, 1, 2, filter});
}
BENCHMARK(BM_Settings)->Apply(SettingsTable)->Unit(benchmark::kMillisecond);

// Deflate encoders on the filtered rows of every picture (arguments: size,
// 0 zlib's run-length matching through one reset stream, 1 libdeflate's
// fastest level, 2 the writer's own run-length deflater).
std::vector<std::uint8_t> UpFiltered(const fenwix::Surface& surface) {
  const std::size_t row = static_cast<std::size_t>(surface.Width()) * 3;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < surface.Height(); ++y) {
    out.push_back(2);
    for (std::size_t i = 0; i < row; ++i) {
      out.push_back(static_cast<std::uint8_t>(surface.Row(y)[i] - (y > 0 ? surface.Row(y - 1)[i] : 0)));
    }
  }
  return out;
}

void BM_Deflaters(benchmark::State& state) {
  const auto& pictures = Pictures(static_cast<std::size_t>(state.range(0)));
  if (pictures.empty()) {
    state.SkipWithError("no pictures: set FENWIX_CORPUS (and FENWIX_BENCH_LARGE for size 1)");
    return;
  }
  std::vector<std::vector<std::uint8_t>> rows;
  for (const fenwix::Surface& picture : pictures) rows.push_back(UpFiltered(picture));
  std::vector<std::uint8_t> out(1 << 24);
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
  libdeflate_compressor* fast = libdeflate_alloc_compressor(1);
  fenwix::RunDeflater runs;
  std::vector<std::uint8_t> run_out;
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& r : rows) {
      if (state.range(1) == 0) {
        deflateReset(&z);
        z.next_in = const_cast<Bytef*>(r.data());
        z.avail_in = static_cast<uInt>(r.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        bytes += static_cast<double>(out.size() - z.avail_out);
      } else if (state.range(1) == 1) {
        bytes += static_cast<double>(libdeflate_deflate_compress(fast, r.data(), r.size(), out.data(), out.size()));
      } else {
        run_out.clear();
        runs.Compress(r, run_out);
        bytes += static_cast<double>(run_out.size());
      }
    }
  }
  deflateEnd(&z);
  libdeflate_free_compressor(fast);
  state.SetLabel(state.range(1) == 0 ? "zlib rle" : state.range(1) == 1 ? "libdeflate 1" : "own run-length");
  state.counters["bytes"] = bytes;
  state.counters["per_picture"] = benchmark::Counter(static_cast<double>(pictures.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_Deflaters)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The shipped encoder, writing a file per picture.
void BM_WritePng(benchmark::State& state) {
  const auto& pictures = Pictures(static_cast<std::size_t>(state.range(0)));
  if (pictures.empty()) {
    state.SkipWithError("no pictures: set FENWIX_CORPUS (and FENWIX_BENCH_LARGE for size 1)");
    return;
  }
  const fenwix::TempDir out;
  const std::filesystem::path file = out / "preview.png";
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const fenwix::Surface& picture : pictures) {
      fenwix::WritePng(picture, file);
      bytes += static_cast<double>(std::filesystem::file_size(file));
    }
  }
  state.counters["bytes"] = bytes;
  state.counters["per_picture"] = benchmark::Counter(static_cast<double>(pictures.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_WritePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
