// Pfaff absolute-position designs: .pcs (little-endian) and .pcm (its
// big-endian twin) share one reader; only the byte order, the width of a
// colour-table entry and the byte that holds a colour index differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "stitch/bytereader.h"
#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"

namespace fenwix {

struct PfaffLayout {
  ByteOrder byte_order;
  // Bytes per entry of the colour table behind the header.
  std::size_t color_entry_size;
  // The byte of a colour-change record that holds the colour index: the
  // lowest byte of its X position.
  std::size_t color_index_byte;
};

// Reads a Pfaff position design into a stitch file at `output` and fills
// `codes` with one colour index per colour block; a missing design (or a set
// flag) sets the flag and leaves `codes` untouched.
void ConvertPfaffPositions(DesignFile& design, WorkFile& output,
                           const PfaffLayout& layout, WorkBuffer& work, ThreadCodes& codes,
                           ErrorFlag& error);

}  // namespace fenwix
