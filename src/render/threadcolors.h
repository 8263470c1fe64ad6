// Thread colours: which colour each thread slot of a design is drawn in.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/surface.h"
#include "preview/formatcode.h"
#include "preview/stitchfile.h"

namespace fenwix {

inline constexpr int kThreadSlots = 254;

// Slots 1..254; slot i is element i - 1.
using ThreadColorTable = std::array<Colorref, kThreadSlots>;

// Where the colours of a preview came from.
enum class ColorSource { kDefault, kEdr, kTxt, kCol, kDesign };
std::string_view ColorSourceName(ColorSource source);

// The colour state of one preview.
struct ColorState {
  ThreadColorTable colors{};
  ThreadColorTable defaults{};
  Colorref background = kWhite;
  Colorref default_background = kWhite;
  bool use_color_files = true;
  ColorSource source = ColorSource::kDefault;
};

// Fills `state.colors` and may change `state.background`; records where the
// colours came from in `state.source`.
void AssignThreadColors(const std::filesystem::path& design, FormatCode code, ColorState& state,
                        WorkBuffer& work, const ThreadCodes& codes, ErrorFlag& error);

}  // namespace fenwix
