/*
 * Shrinks the window to the work area's width and height where it is larger, then clamps its
 * top-left corner so the whole rectangle lies inside.
 */
#include "viewer/placement.h"

#include <algorithm>

namespace fenwix::viewer {

ScreenBox PlaceInWorkArea(const ScreenBox& window, const ScreenBox& work) {
  if (work.Width() <= 0 || work.Height() <= 0) return window;
  const int width = std::clamp(window.Width(), 1, work.Width());
  const int height = std::clamp(window.Height(), 1, work.Height());
  // width never exceeds work.Width(), so work.right - width is at least work.left and the clamp's
  // bounds never cross.
  const int left = std::clamp(window.left, work.left, work.right - width);
  const int top = std::clamp(window.top, work.top, work.bottom - height);
  return {left, top, left + width, top + height};
}

}  // namespace fenwix::viewer
