// The block decompressor alone, on raw streams (seeds: fuzz/seeds/decompress_fuzz).
#include <cstddef>
#include <cstdint>

#include "formats/decompress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes choose the expanded size, up to about five
  // pages, so that window wraps and page steps are reached; the rest is the stream.
  if (size < 2) return 0;
  const std::int32_t expanded = (data[0] | (data[1] << 8)) * 2;
  fenwix::PagedStore input(fenwix::PagedStore::PagesFor(size - 2));
  for (std::size_t i = 2; i < size; ++i) fenwix::WritePagedByte(input, static_cast<std::int32_t>(i - 2), data[i]);
  fenwix::PagedStore output(fenwix::PagedStore::PagesFor(static_cast<std::size_t>(expanded)));
  fenwix::DecompressStream(static_cast<std::int32_t>(size - 2), input, output, expanded);
  return 0;
}
