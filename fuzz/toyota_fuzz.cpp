// seeds: 10o
#include "harness.h"

// Previews every input whole as a .10o design, aborting on an internal engine fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenwix::fuzz::PreviewAs(".10o", data, size);
  return 0;
}
