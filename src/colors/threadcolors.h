// Thread colours: which colour each thread slot of a design is drawn in.
//
// In this order of precedence the colours come from a colour file beside the
// design (".edr", then ".txt"), from the design's own colour information (a
// maker's palette indexed by thread codes, or a colour block in the design
// file), or from the default table the preview builder prepared.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/surface.h"
#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"
#include "colors/palettes.h"

namespace fenwix {

inline constexpr int kThreadSlots = 254;

// Slots 1..254; slot i is element i - 1.
using ThreadColorTable = std::array<Colorref, kThreadSlots>;
// The thread names or catalogue codes a colour file gives, per slot; empty
// where none is known.
using ThreadNameTable = std::array<std::string, kThreadSlots>;

// The colour of every thread code outside its format's palette.
inline constexpr Colorref kGrey = MakeColor(192, 192, 192);

// Where the colours of a preview came from.
enum class ColorSource { kDefault, kEdr, kTxt, kCol, kDesign };
std::string_view ColorSourceName(ColorSource source);

// The colour state of one preview.
struct ColorState {
  ThreadColorTable colors{};
  ThreadColorTable defaults{};
  ThreadNameTable names{};
  Colorref background = kWhite;
  Colorref default_background = kWhite;
  bool use_color_files = true;
  ColorSource source = ColorSource::kDefault;
  // The palette an .stx design is read over. Each preview has its own copy,
  // starting from the load-time values, so previews on several threads never
  // race and one preview's colours never depend on the design drawn before.
  StxPaletteBytes stx_palette = StxPalette;

  // The state a preview starts from: both tables hold the defaults.
  static ColorState StartingWith(const ThreadColorTable& defaults) {
    ColorState state;
    state.defaults = defaults;
    state.colors = defaults;
    return state;
  }
};

// The colour slot store: index 0 is the background, 1..254 a thread slot;
// a larger index is ignored.
void StoreThreadColor(ColorState& state, int index, Colorref color);

// Names thread slot `index` (1..254; others are ignored), the name trimmed
// of surrounding spaces and cut to 64 bytes.
void StoreThreadName(ColorState& state, int index, std::string_view name);

// The default table: slot i holds palette colour ((i - 1) mod 36) + 1.
ThreadColorTable DefaultColorTable();

// Fills `state.colors` from the design's bytes and the colour files beside
// its path (none when the path is empty) and may change `state.background`;
// records where the colours came from in `state.source`. Does nothing when
// the flag is set and never sets it: a missing or malformed colour file or
// colour block falls back, it never fails the preview. I/O errors of a
// colour file throw.
void AssignThreadColors(std::span<const std::uint8_t> bytes, const std::filesystem::path& design, FormatCode code,
                        ColorState& state, const ThreadCodes& codes, ErrorFlag& error);

}  // namespace fenwix
