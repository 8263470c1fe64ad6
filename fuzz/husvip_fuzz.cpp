// seeds: hus vip
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both variants on the same bytes (they differ in thread codes and colours),
  // so that real files seed the header unshifted.
  fenwix::fuzz::PreviewAs(".hus", data, size);
  fenwix::fuzz::PreviewAs(".vip", data, size);
  return 0;
}
