// Shared by the colour fuzz targets: the input as a file of its own, and a
// fresh colour state as a preview starts with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "support/tempdir.h"
#include "preview/preview.h"
#include "colors/colorblocks.h"
#include "colors/colorfiles.h"

namespace fenwix::fuzz {

// Colour files are read from disk beside a design: they get a file.
inline std::filesystem::path WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  static const TempDir folder;  // one folder per fuzzing process
  const std::filesystem::path path = folder / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

inline ColorState FreshColorState() { return ColorState::StartingWith(DefaultColorTable()); }

// Runs a colour-block reader on the input taken as a whole design file.
template <typename Reader>
void ReadColorBlock(const std::uint8_t* data, std::size_t size, Reader reader) {
  DesignFile design(std::span<const std::uint8_t>(data, size));
  ColorState state = FreshColorState();
  reader(design, state);
}

// Thread codes from the front of the input: a count byte, then the codes.
inline ThreadCodes TakeThreadCodes(const std::uint8_t*& data, std::size_t& size) {
  if (size == 0) return {};
  const std::size_t count = std::min<std::size_t>(data[0], size - 1);
  ThreadCodes codes(data + 1, data + 1 + count);
  data += 1 + count;
  size -= 1 + count;
  return codes;
}

}  // namespace fenwix::fuzz
