// seeds: xxx
#include "colorblock_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A 5-byte table offset (reaching past any file), thread codes, then the design file.
  if (size < 5) return 0;
  std::uint64_t offset = 0;
  for (int i = 0; i < 5; ++i) offset |= std::uint64_t{data[i]} << (8 * i);
  data += 5;
  size -= 5;
  const fenwix::ThreadCodes codes = fenwix::fuzz::TakeThreadCodes(data, size);
  fenwix::fuzz::ReadColorBlock(data, size, [&](fenwix::DesignFile& design, fenwix::ColorState& state) {
    return fenwix::ReadXxxColors(design, offset, codes, state);
  });
  return 0;
}
