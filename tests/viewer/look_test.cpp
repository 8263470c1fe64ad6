/*
 * Checks the viewer's background and look settings. It covers the defaults, the text each setting
 * is saved as and read back from, the colour each background is drawn on, what damaged text does,
 * and which shade each checkerboard cell gets.
 */
#include "viewer/look.h"

#include <gtest/gtest.h>


namespace fenwix::viewer {
namespace {

TEST(ViewerLook, RealisticOverTransparentByDefault) {
  const ViewerLook look;
  EXPECT_EQ(look.look, ViewLook::kRealistic);
  EXPECT_EQ(RequestBackground(look), kTransparent);
}

TEST(ViewerLook, SettingsTextsRoundTrip) {
  struct Case {
    BackgroundKind kind;
    RgbaColor color;
    const char* text;
    RgbaColor drawn_on;
  };
  const Case cases[] = {
      {BackgroundKind::kTransparent, {}, "transparent", kTransparent},
      {BackgroundKind::kWhite, {}, "white", {255, 255, 255, 255}},
      {BackgroundKind::kBlack, {}, "black", {0, 0, 0, 255}},
      {BackgroundKind::kColor, {0x12, 0xab, 0xef, 255}, "#12abef", {0x12, 0xab, 0xef, 255}},
  };
  for (const Case& c : cases) {
    ViewerLook look;
    look.background = c.kind;
    look.color = c.color;
    EXPECT_EQ(BackgroundText(look), c.text);
    EXPECT_EQ(RequestBackground(look), c.drawn_on) << c.text;
    ViewerLook read;
    // read starts as black, so a read that changed nothing fails every case except black itself.
    read.background = BackgroundKind::kBlack;
    BackgroundFromText(c.text, read);
    EXPECT_EQ(read.background, c.kind) << c.text;
    EXPECT_EQ(RequestBackground(read), c.drawn_on) << c.text;
  }
  for (ViewLook look : {ViewLook::kFlat, ViewLook::kRealistic}) EXPECT_EQ(LookFromText(LookText(look)), look);
}

TEST(ViewerLook, DamagedSettingsKeepWhatWasThere) {
  // Bad text must leave the old setting. This includes too few or too many hex digits, a non-hex
  // digit, the wrong case, no leading #, and raw bytes. The last literal ends at its \0, so it
  // arrives as "#12ab".
  for (const char* text : {"", "#12345", "#1234567", "#12x456", "White", "12abef", "\xff\xfe", "#12ab\0f"}) {
    ViewerLook look;
    look.background = BackgroundKind::kWhite;
    BackgroundFromText(text, look);
    EXPECT_EQ(look.background, BackgroundKind::kWhite) << text;
  }
  // Look names are case-sensitive as well: "FLAT" and the empty text both fall back to realistic.
  EXPECT_EQ(LookFromText("FLAT"), ViewLook::kRealistic);
  EXPECT_EQ(LookFromText(""), ViewLook::kRealistic);
}

TEST(ViewerLook, CheckerboardAlternatesByCell) {
  // Cells are kCheckerCell wide and start light at 0,0. A cell one step across or down is dark,
  // and one step both ways is light again.
  EXPECT_EQ(CheckerShade(0, 0, kCheckerCell), kCheckerLight);
  EXPECT_EQ(CheckerShade(kCheckerCell - 1, kCheckerCell - 1, kCheckerCell), kCheckerLight);
  EXPECT_EQ(CheckerShade(kCheckerCell, 0, kCheckerCell), kCheckerDark);
  EXPECT_EQ(CheckerShade(0, kCheckerCell, kCheckerCell), kCheckerDark);
  EXPECT_EQ(CheckerShade(kCheckerCell, kCheckerCell, kCheckerCell), kCheckerLight);
}

}  // namespace
}  // namespace fenwix::viewer
