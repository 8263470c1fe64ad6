// seeds: dsz fxy t04 t05
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the variant; .dsz runs the pre-pass and the converter.
  static const char* const kExtensions[] = {".dsz", ".fxy", ".t04", ".t05"};
  if (size == 0) return 0;
  fenwix::fuzz::PreviewAs(kExtensions[data[0] % 4], data + 1, size - 1);
  return 0;
}
