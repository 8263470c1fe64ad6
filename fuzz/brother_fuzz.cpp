// seeds: pes pec phc
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the file kind, so one target covers all three layouts.
  static const char* const kExtensions[] = {".pes", ".pec", ".phc"};
  if (size == 0) return 0;
  fenwix::fuzz::PreviewAs(kExtensions[data[0] % 3], data + 1, size - 1);
  return 0;
}
