// seeds: pes
// The sewing-segment reader directly: previews reach it only for a .pes
// whose PEC block is unusable.
#include "formats/pessegments.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fenwix::DesignFile design(std::span<const std::uint8_t>(data, size));
  fenwix::WorkFile output = fenwix::NewWorkFile();
  fenwix::WorkBuffer work;
  fenwix::ThreadCodes codes;
  fenwix::ErrorFlag error = 0;
  fenwix::ConvertPesSegments(design, output, work, codes, error);
  return 0;
}
