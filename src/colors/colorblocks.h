// The design formats' own thread colours: a maker's palette indexed by the
// thread codes a converter collected, or a colour block read from the design
// file itself.
//
// Every reader writes through StoreThreadColor, never beyond slot 254, and
// returns whether it gave any thread (or the background) a colour. Counts and
// offsets come from the file and are bounded before anything is read; bytes
// a short file does not supply read as 0.
#pragma once

#include <cstdint>
#include <span>

#include "stitch/memoryfile.h"
#include "colors/threadcolors.h"

namespace fenwix {

// .pes/.pec/.phc, .pcm, .hus/.shv: code c of thread i is palette entry c, or
// grey outside the palette.
bool AssignPaletteColors(const ThreadCodes& codes, std::span<const Colorref> palette, ColorState& state);

// .pcs: 16 colours (red, green, blue, unused) at offset 4; code c <= 15 takes entry c.
bool ReadPcsColors(DesignFile& design, const ThreadCodes& codes, ColorState& state);

// .xxx: the 22-entry colour table (red, green, blue, unused) at `offset`;
// code c in 1..22 takes entry c. A table of zeros only is no table: returns
// false without writing, and the threads take the default colours.
bool ReadXxxColors(DesignFile& design, std::uint64_t offset, const ThreadCodes& codes, ColorState& state);

// .sew: a code list of at most 200 threads; Janome palette.
bool ReadSewColors(DesignFile& design, ColorState& state);

// .jef: a code list of int32 codes; Janome palette.
bool ReadJefColors(DesignFile& design, ColorState& state);

// .stx: the design's own 16-entry palette (read over `state.stx_palette`) and
// a code list of at most 200 threads; the background becomes entry 0.
bool ReadStxColors(DesignFile& design, ColorState& state);

// .vip: a scrambled block of at most 100 colours (red, green, blue, 0).
bool ReadVipColors(DesignFile& design, ColorState& state);

// Unscrambles a .vip colour block in place (at most 400 bytes are touched).
void UnscrambleVipColors(std::span<std::uint8_t> block);

// A Janome code's colour: 1..78 index the palette, anything else is grey.
Colorref JanomeColor(std::int64_t code);

}  // namespace fenwix
