// Which format a design is (by its content where that names one, otherwise
// by its extension) and its conversion into a stitch file in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "formats/formattable.h"
#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// The format the first bytes plainly name (the Brother signatures, the .hus
// and .vip headers), or nothing.
std::optional<FormatCode> FormatFromContent(std::span<const std::uint8_t> bytes);

// The format of a design: what its content names, otherwise what its name's
// extension says; kNone when neither tells.
FormatCode IdentifyDesign(std::span<const std::uint8_t> bytes, const std::filesystem::path& name);

// The work files of one conversion, owned by the preview.
struct ConversionWork {
  WorkFile primary = NewWorkFile();
  WorkFile secondary = NewWorkFile();
  WorkBuffer buffer;
  ThreadCodes codes;
};

// Produces the stitch file of the design and returns the work file that holds
// it, or nothing (and the flag set) when there is none. The design's bytes are
// only ever read.
const WorkFile* ConvertDesign(std::span<const std::uint8_t> bytes, FormatCode code, ConversionWork& work,
                              ErrorFlag& error);

}  // namespace fenwix
