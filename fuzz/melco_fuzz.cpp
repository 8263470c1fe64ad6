// seeds: exp stx
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks .exp or .stx.
  struct Kind {
    const char* extension;
    std::uint8_t variant;
  };
  static constexpr Kind kKinds[] = {{".exp", 18}, {".stx", 17}};
  if (size == 0) return 0;
  const Kind& kind = kKinds[data[0] % 2];
  fenwix::fuzz::ConvertAs(fenwix::ConvertExp, kind.variant, kind.extension, data + 1, size - 1);
  return 0;
}
