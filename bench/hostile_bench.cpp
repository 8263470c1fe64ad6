// The worst a hostile design can cost a preview: the largest files accepted
// (just under the 64 MB limit), made to keep the engine busy as long as it
// lets them: records that stay inside the one-metre range until the record
// cap stops them, and the same bytes read as every format. Reports the time
// of one preview and the process's peak memory (max_rss_mb).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "preview/preview.h"

namespace {

constexpr std::size_t kLargest = fenwix::kMaxDesignBytes;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A .dst header, then stitches of +1 and -1 in X for ever: always in range.
const std::vector<std::uint8_t>& BackAndForthDst() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out(kLargest, 0);
    for (std::size_t i = 512; i + 2 < out.size(); i += 3) {
      out[i] = ((i / 3) % 2) ? 0x01 : 0x02;  // x+1, then x-1
      out[i + 2] = 0x03;                     // a stitch
    }
    return out;
  }();
  return bytes;
}

void BM_HostileDst(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = BackAndForthDst();
  for (auto _ : state) {
    fenwix::Surface bitmap;
    const fenwix::PreviewResult r = fenwix::PreviewDesignBytes(bytes, "hostile.dst", fenwix::PreviewParams{}, bitmap);
    benchmark::DoNotOptimize(r);
    if (r.ok || r.reason != fenwix::FailureReason::kTooManyStitches) state.SkipWithError("expected the record cap");
  }
  state.counters["max_rss_mb"] = PeakMegabytes();
}
BENCHMARK(BM_HostileDst)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same stitches taken for every format in turn.
void BM_HostileAsEveryFormat(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = BackAndForthDst();
  for (auto _ : state) {
    for (const fenwix::DesignFormat& format : fenwix::DesignFormatTable) {
      if (!format.Previewable()) continue;
      fenwix::Surface bitmap;
      const fenwix::PreviewResult r =
          fenwix::PreviewDesignBytes(bytes, "hostile." + std::string(format.extension), fenwix::PreviewParams{}, bitmap);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["max_rss_mb"] = PeakMegabytes();
}
BENCHMARK(BM_HostileAsEveryFormat)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
