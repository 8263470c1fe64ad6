// Where the viewer's window goes on the screen: plain arithmetic on
// rectangles, tested everywhere.
#pragma once

namespace fenwix::viewer {

// A rectangle in screen pixels, right and bottom exclusive.
struct ScreenBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

// The window moved, and shrunk where it must, into the monitor's work area
// (the screen without the taskbar), so that nothing of it, the stitch
// player's row at the bottom least of all, is hidden on a small or scaled
// screen. A window that fits keeps its size and moves only as far as needed.
ScreenBox PlaceInWorkArea(const ScreenBox& window, const ScreenBox& work);

}  // namespace fenwix::viewer
