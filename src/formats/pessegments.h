// The second way into a .pes: its sewing segments, for a file whose PEC
// block is unusable. Only the Brother converter calls it.
#pragma once

#include <filesystem>

#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// Writes the stitches of the sewing segments of `design` to `output` and
// the colour index of every colour block to `codes`. Sets the flag (and
// leaves no output) when the file has no sewing segments or the result is
// not a valid stitch file; does nothing when the flag is set on entry.
void ConvertPesSegments(DesignFile& design, WorkFile& output,
                        WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);

}  // namespace fenwix
