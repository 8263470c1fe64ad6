// seeds: xxx
#include "formats/compucon.h"
#include "harness.h"

// The converter, and the search for the colour table that colour assignment runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path design = fenwix::fuzz::ConvertAs(fenwix::ConvertCompucon, 0, ".xxx", data, size);
  fenwix::CompuconColorTableOffset(design);
  return 0;
}
