// Shared by the fuzz targets: previews arbitrary bytes as a design with the
// given extension, through the whole pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/surface.h"
#include "platform/tempdir.h"
#include "preview/preview.h"

namespace fenwix::fuzz {

inline void PreviewAs(const std::string& extension, const std::uint8_t* data, std::size_t size) {
  static const TempDir folder;  // one folder per fuzzing process
  const std::filesystem::path design = folder / ("design" + extension);
  {
    std::ofstream out(design, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Surface bitmap;
  PreviewDesign(design, PreviewParams{}, bitmap);
}

}  // namespace fenwix::fuzz
