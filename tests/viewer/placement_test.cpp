#include "viewer/placement.h"

#include <gtest/gtest.h>

namespace fenwix::viewer {
namespace {

TEST(Placement, TheWindowStaysInTheWorkArea) {
  struct Case {
    ScreenBox window;
    ScreenBox work;
    ScreenBox placed;
  };
  const Case cases[] = {
      // 1366 x 768 with a 40-pixel taskbar: the default window is shortened.
      {{26, 26, 1042, 790}, {0, 0, 1366, 728}, {26, 0, 1042, 728}},
      // 1920 x 1080 at 150 %: 1516 x 1143 pixels, on a work area of 1032.
      {{0, 0, 1516, 1143}, {0, 0, 1920, 1032}, {0, 0, 1516, 1032}},
      // Fits: stays as it is.
      {{100, 100, 1116, 864}, {0, 0, 2560, 1400}, {100, 100, 1116, 864}},
      // Off the right and bottom edges: moved in, size kept.
      {{2000, 1000, 3016, 1764}, {0, 0, 2560, 1400}, {1544, 636, 2560, 1400}},
      // A second monitor left of the first, its taskbar on top.
      {{-1900, 10, -884, 774}, {-1920, 48, 0, 1080}, {-1900, 48, -884, 812}},
      // No work area known: left alone.
      {{10, 10, 20, 20}, {0, 0, 0, 0}, {10, 10, 20, 20}},
  };
  for (const Case& c : cases) {
    const ScreenBox placed = PlaceInWorkArea(c.window, c.work);
    EXPECT_EQ(placed, c.placed) << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
  }
}

}  // namespace
}  // namespace fenwix::viewer
