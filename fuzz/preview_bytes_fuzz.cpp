// seeds: pes pec hus vip dst jef
// The preview from bytes, as the thumbnail provider gives it a stream: no
// name, or a name the first byte picks, so the content signatures and every
// converter behind them are reached; both pictures are drawn.
#include "formats/formattable.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0] % (fenwix::DesignFormatTable.size() + 1);
  const std::string name =
      pick == 0 ? std::string() : "design." + std::string(fenwix::DesignFormatTable[pick - 1].extension);
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  fenwix::RgbaImage thumbnail;
  fenwix::fuzz::ExpectNoFault(fenwix::PreviewThumbnailBytes(bytes, name, 64, thumbnail));
  fenwix::Surface bitmap;
  fenwix::fuzz::ExpectNoFault(fenwix::PreviewDesignBytes(bytes, name, fenwix::fuzz::FuzzParams(), bitmap));
  return 0;
}
