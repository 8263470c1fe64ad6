// Shared by the fuzz targets: previews arbitrary bytes as a design with the
// given extension, through the whole pipeline, or runs one converter on them.
// Everything runs in memory, as the front ends do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "formats/converters.h"
#include "platform/surface.h"
#include "preview/preview.h"

namespace fenwix::fuzz {

// The front ends turn every exception into "cannot be displayed"; here an
// exception inside the engine is a fault to report, not a failure to hide.
inline void ExpectNoFault(const PreviewResult& result) {
  if (result.reason == FailureReason::kInternal) {
    std::fprintf(stderr, "engine fault: %s\n", result.failure.c_str());
    std::abort();
  }
}

// A small picture at a coarse calibration: every drawing path is taken, but a
// design costs a few pixels instead of thousands, so many more inputs are
// tried each second.
inline PreviewParams FuzzParams() {
  PreviewParams params;
  params.image_width = 48;
  params.image_height = 24;
  params.scale_x = params.scale_y = 200.0 / 2000.0;
  return params;
}

inline void PreviewAs(const std::string& extension, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Surface bitmap;
  ExpectNoFault(PreviewDesignBytes(bytes, "design" + extension, FuzzParams(), bitmap));
}

// One converter alone, without colours and drawing: many more inputs per
// second than a whole preview.
inline void ConvertAs(ConverterFn converter, std::uint8_t variant, const std::uint8_t* data, std::size_t size) {
  DesignFile design(std::span<const std::uint8_t>(data, size));
  WorkFile output = NewWorkFile();
  WorkBuffer work;
  ThreadCodes codes;
  ErrorFlag error = 0;
  converter(design, output, variant, work, codes, error);
}

}  // namespace fenwix::fuzz
