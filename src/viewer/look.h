// How the viewer shows a design: the look of its thread and what it lies
// on, as the user chose them, and their text form for the per-user
// settings store. Portable, so every window layer stores and reads them alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/view.h"

namespace fenwix::viewer {

enum class BackgroundKind { kTransparent, kWhite, kBlack, kColor };

struct ViewerLook {
  ViewLook look = ViewLook::kRealistic;
  BackgroundKind background = BackgroundKind::kTransparent;
  RgbaColor color{255, 255, 255, 255};  // the colour of kColor, opaque
};

// What the engine draws the thread on: transparent (the window shows a
// checkerboard under it, a picture saved or copied keeps its transparency)
// or the chosen colour, opaque.
RgbaColor RequestBackground(const ViewerLook& look);

// The stored texts: "realistic" or "flat"; "transparent", "white", "black"
// or "#rrggbb". Reading keeps the default for anything else, so a damaged
// or hand-edited setting never stops the viewer.
std::string LookText(ViewLook look);
ViewLook LookFromText(std::string_view text);
std::string BackgroundText(const ViewerLook& look);
void BackgroundFromText(std::string_view text, ViewerLook& look);

// The checkerboard that stands for transparency: squares of `cell` pixels
// from the view's top-left corner, light and lighter grey.
inline constexpr int kCheckerCell = 8;
inline constexpr std::uint8_t kCheckerLight = 255;
inline constexpr std::uint8_t kCheckerDark = 204;
inline std::uint8_t CheckerShade(int x, int y, int cell) {
  return ((x / cell + y / cell) & 1) == 0 ? kCheckerLight : kCheckerDark;
}

}  // namespace fenwix::viewer
