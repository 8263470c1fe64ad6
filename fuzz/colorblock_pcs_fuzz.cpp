// seeds: pcs
#include "colorblock_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Thread codes first, then the design file.
  const fenwix::ThreadCodes codes = fenwix::fuzz::TakeThreadCodes(data, size);
  fenwix::fuzz::ReadColorBlock(data, size, [&](fenwix::DesignFile& design, fenwix::ColorState& state) {
    return fenwix::ReadPcsColors(design, codes, state);
  });
  return 0;
}
