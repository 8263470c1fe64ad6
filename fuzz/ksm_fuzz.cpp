// seeds: ksm
#include "harness.h"

// Previews every input whole as a .ksm design, aborting on an internal engine fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenwix::fuzz::PreviewAs(".ksm", data, size);
  return 0;
}
