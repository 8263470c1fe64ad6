// seeds: sew jef emd
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the kind, so one target covers all three.
  struct Kind {
    const char* extension;
    std::uint8_t variant;
  };
  static constexpr Kind kKinds[] = {{".sew", 14}, {".jef", 15}, {".emd", 21}};
  if (size == 0) return 0;
  const Kind& kind = kKinds[data[0] % 3];
  fenwix::fuzz::ConvertAs(fenwix::ConvertJanome, kind.variant, kind.extension, data + 1, size - 1);
  return 0;
}
