// seeds: edr txt col
#include "colorblock_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes as each kind of colour file beside a design.
  using namespace fenwix;
  ColorState state = fuzz::FreshColorState();
  ReadColorFile(fuzz::WriteInput("colors.edr", data, size), state);
  ReadColorFile(fuzz::WriteInput("colors.txt", data, size), state);
  ReadColFile(fuzz::WriteInput("colors.col", data, size), state);
  return 0;
}
