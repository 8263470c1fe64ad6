#include "viewer/viewport.h"

#include <gtest/gtest.h>

namespace fenwix::viewer {
namespace {

// A design 40 x 20 mm in a 400 x 400 window: fitted at 10 pixels a millimetre.
Viewport Fitted() {
  Viewport viewport;
  viewport.SetDesign({-200, -100, 200, 100});
  viewport.SetWindow(400, 400);
  return viewport;
}

TEST(Viewport, FitAsksForTheWholeDesign) {
  const Viewport viewport = Fitted();
  EXPECT_TRUE(viewport.Fitted());
  EXPECT_DOUBLE_EQ(viewport.PixelsPerMm(), 10.0);
  const ViewRegion region = viewport.Region();
  EXPECT_EQ(region.left, -200);
  EXPECT_EQ(region.bottom, 100);
}

TEST(Viewport, ZoomKeepsThePointUnderTheCursor) {
  const struct {
    double x, y;
  } points[] = {{200, 200}, {0, 0}, {310, 150}, {399, 250}};
  for (const auto& point : points) {
    Viewport viewport = Fitted();
    const double design_x = viewport.DesignX(point.x);
    const double design_y = viewport.DesignY(point.y);
    viewport.ZoomAbout(kZoomStep, point.x, point.y);
    EXPECT_FALSE(viewport.Fitted());
    EXPECT_NEAR(viewport.PixelsPerMm(), 12.5, 1e-9);
    EXPECT_NEAR(viewport.DesignX(point.x), design_x, 1e-9) << point.x;
    EXPECT_NEAR(viewport.DesignY(point.y), design_y, 1e-9) << point.y;
    // The region has the window's aspect at the new scale.
    const ViewRegion region = viewport.Region();
    EXPECT_NEAR((region.right - region.left) * viewport.Scale(), 400, 1e-9);
    EXPECT_NEAR((region.bottom - region.top) * viewport.Scale(), 400, 1e-9);
  }
}

TEST(Viewport, ZoomStaysWithinTheEnginesScales) {
  Viewport viewport = Fitted();
  for (int i = 0; i < 100; ++i) viewport.ZoomAtCentre(kZoomStep);
  EXPECT_DOUBLE_EQ(viewport.PixelsPerMm(), kMaxViewPixelsPerMm);
  for (int i = 0; i < 200; ++i) viewport.ZoomAtCentre(1 / kZoomStep);
  // The whole design in a 16-pixel square at the least.
  EXPECT_NEAR(viewport.Scale() * 400, kSmallestDesignSide, 1e-9);
  viewport.ZoomAtCentre(0);  // no factor, no change
  EXPECT_NEAR(viewport.Scale() * 400, kSmallestDesignSide, 1e-9);
}

TEST(Viewport, RealSizeFromThePixelsPerInch) {
  Viewport viewport = Fitted();
  viewport.RealSize(254);  // 10 pixels a millimetre
  EXPECT_NEAR(viewport.PixelsPerMm(), 10, 1e-9);
  viewport.RealSize(96);
  EXPECT_NEAR(viewport.PixelsPerMm(), 96 / 25.4, 1e-9);
  viewport.Fit();
  EXPECT_TRUE(viewport.Fitted());
}

TEST(Viewport, PanAndScrollBarsStayOverTheDesign) {
  Viewport viewport = Fitted();
  viewport.ZoomAtCentre(2);  // 20 pixels a millimetre: the design is 800 x 400 pixels
  const ScrollRange horizontal = viewport.Horizontal();
  EXPECT_EQ(horizontal.maximum, 800);
  EXPECT_EQ(horizontal.page, 400);
  EXPECT_EQ(horizontal.position, 200);
  EXPECT_EQ(viewport.Vertical().maximum, 400);
  EXPECT_EQ(viewport.Vertical().position, 0);
  viewport.PanBy(150, 0);
  EXPECT_EQ(viewport.Horizontal().position, 350);
  viewport.PanBy(1000, 1000);  // no further than the design's right edge
  EXPECT_EQ(viewport.Horizontal().position, 400);
  EXPECT_NEAR(viewport.Region().right, 200, 1e-9);
  viewport.ScrollTo(0, 0);
  EXPECT_NEAR(viewport.Region().left, -200, 1e-9);
  EXPECT_EQ(viewport.Horizontal().position, 0);
}

TEST(Viewport, WindowSizesOutsideTheEnginesRangeAreClamped) {
  Viewport viewport = Fitted();
  viewport.SetWindow(0, -5);
  EXPECT_EQ(viewport.Width(), 1);
  EXPECT_EQ(viewport.Height(), 1);
  viewport.SetWindow(100000, 5000);
  EXPECT_EQ(viewport.Width(), kMaxWindowSide);
  EXPECT_EQ(viewport.Height(), 5000);
}

// Windows wider or taller than the engine draws at once (5K, 5120 x 1440):
// tiles that make up the whole window, each within the engine's limit, each
// showing the design under its own pixels.
TEST(Viewport, LargeWindowsAreDrawnInTiles) {
  struct Size {
    int width;
    int height;
    std::size_t tiles;
  };
  for (const Size size : {Size{4096, 4096, 1}, Size{5120, 1440, 2}, Size{5120, 2880, 2}, Size{8193, 4097, 6},
                          Size{16384, 100, 4}}) {
    for (const bool fitted : {true, false}) {
      Viewport viewport = Fitted();
      viewport.SetWindow(size.width, size.height);
      if (!fitted) viewport.ZoomAbout(2.0, 100, 50);
      const std::vector<ViewTile> tiles = viewport.Tiles();
      ASSERT_EQ(tiles.size(), size.tiles) << size.width << "x" << size.height;
      long long area = 0;
      for (const ViewTile& tile : tiles) {
        EXPECT_LE(tile.width, kMaxViewSide);
        EXPECT_LE(tile.height, kMaxViewSide);
        EXPECT_GE(tile.x, 0);
        EXPECT_LE(tile.x + tile.width, size.width);
        EXPECT_LE(tile.y + tile.height, size.height);
        area += static_cast<long long>(tile.width) * tile.height;
        // One tile asks for Region() (the engine fits it); of several, each
        // tile's region is the design under its pixels, at the window's scale.
        if (tiles.size() == 1) {
          EXPECT_EQ(tile.region.left, viewport.Region().left);
          EXPECT_EQ(tile.region.bottom, viewport.Region().bottom);
          continue;
        }
        EXPECT_NEAR(tile.region.left, viewport.DesignX(tile.x), 1e-9);
        EXPECT_NEAR(tile.region.bottom, viewport.DesignY(tile.y + tile.height), 1e-9);
        EXPECT_NEAR((tile.region.right - tile.region.left) * viewport.Scale(), tile.width, 1e-6);
      }
      EXPECT_EQ(area, static_cast<long long>(size.width) * size.height);
    }
  }
}

}  // namespace
}  // namespace fenwix::viewer
