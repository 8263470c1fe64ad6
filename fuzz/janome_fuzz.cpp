// seeds: sew jef emd
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the kind, so one target covers all three.
  static constexpr std::uint8_t kVariants[] = {fenwix::variant::kSew, fenwix::variant::kJef, fenwix::variant::kEmd};
  if (size == 0) return 0;
  fenwix::fuzz::ConvertAs(fenwix::ConvertJanome, kVariants[data[0] % 3], data + 1, size - 1);
  return 0;
}
