// seeds: hus vip
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the variant (.hus reads thread codes, .vip does not)
  // and stays in place: the header's first four bytes are never read.
  if (size == 0) return 0;
  fenwix::fuzz::PreviewAs(data[0] % 2 ? ".vip" : ".hus", data, size);
  return 0;
}
