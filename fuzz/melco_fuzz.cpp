// seeds: exp stx
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the kind, so one target covers both.
  static constexpr std::uint8_t kVariants[] = {fenwix::variant::kExp, fenwix::variant::kStx};
  if (size == 0) return 0;
  fenwix::fuzz::ConvertAs(fenwix::ConvertExp, kVariants[data[0] % 2], data + 1, size - 1);
  return 0;
}
