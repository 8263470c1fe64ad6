// seeds: pes
// The sewing-segment reader directly: previews reach it only for a .pes
// whose PEC block is unusable.
#include <fstream>

#include "formats/pessegments.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fenwix::TempDir folder;
  const std::filesystem::path design = folder / "design.pes";
  {
    std::ofstream out(design, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fenwix::WorkBuffer work;
  fenwix::ThreadCodes codes;
  fenwix::ErrorFlag error = 0;
  fenwix::ConvertPesSegments(design, folder / "__temp9_.tmp", work, codes, error);
  return 0;
}
