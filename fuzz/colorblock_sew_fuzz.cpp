// seeds: sew
#include "colorblock_harness.h"

// Runs ReadSewColors on the whole input as a design, starting from the default colour table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenwix::fuzz::ReadColorBlock(data, size, fenwix::ReadSewColors);
  return 0;
}
