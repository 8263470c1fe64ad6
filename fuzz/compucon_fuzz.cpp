// seeds: xxx
#include "formats/compucon.h"
#include "harness.h"

// The converter, and the search for the colour table that colour assignment runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenwix::fuzz::ConvertAs(fenwix::ConvertCompucon, 0, data, size);
  fenwix::CompuconColorTableOffset(std::span<const std::uint8_t>(data, size));
  return 0;
}
