// seeds: dsb uxy dat t03
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the variant, so one target covers every header size and the .dat test.
  static const char* const kExtensions[] = {".dsb", ".uxy", ".dat", ".t03"};
  if (size == 0) return 0;
  fenwix::fuzz::PreviewAs(kExtensions[data[0] % 4], data + 1, size - 1);
  return 0;
}
