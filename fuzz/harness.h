// Shared by the fuzz targets: previews arbitrary bytes as a design with the
// given extension, through the whole pipeline, or runs one converter on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "formats/converters.h"
#include "platform/surface.h"
#include "platform/tempdir.h"
#include "preview/preview.h"

namespace fenwix::fuzz {

// Writes the bytes as a design file with the given extension, in one folder
// per fuzzing process, and returns its path.
inline std::filesystem::path WriteDesign(const std::string& extension, const std::uint8_t* data, std::size_t size) {
  static const TempDir folder;
  const std::filesystem::path design = folder / ("design" + extension);
  std::ofstream out(design, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return design;
}

inline void PreviewAs(const std::string& extension, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path design = WriteDesign(extension, data, size);
  Surface bitmap;
  PreviewDesign(design, PreviewParams{}, bitmap);
}

// One converter alone, without colours and drawing: many more inputs per
// second than a whole preview. Returns the design's path.
inline std::filesystem::path ConvertAs(ConverterFn converter, std::uint8_t variant, const std::string& extension,
                                       const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path design = WriteDesign(extension, data, size);
  WorkBuffer work;
  ThreadCodes codes;
  ErrorFlag error = 0;
  converter(design, design.parent_path() / "__temp9_.tmp", variant, work, codes, error);
  return design;
}

}  // namespace fenwix::fuzz
