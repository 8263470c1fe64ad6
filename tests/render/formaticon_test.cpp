/*
 * Tests map a design path to a built-in format icon number and a resource name, and check how
 * DrawFormatIcon places the large picture in a white field, with or without a grey frame.
 * PictureOnWhite draws one built-in picture alone, and the tests compare its pixels with what
 * DrawFormatIcon produced. Other tests cover the fallback to the generic icon for unknown
 * extensions and the field sizes that are refused. The last tests require every numbered picture
 * to be distinct at both sizes, and unknown numbers or sizes to draw nothing.
 */
#include "render/formaticon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fenwix {
namespace {

// The frame's shadow colour, expected along the top row and left column of a framed field.
constexpr Colorref kFrameShadow = MakeColor(127, 127, 127);

// The built-in picture alone, drawn on white.
Surface PictureOnWhite(int number, int size) {
  // Filling with white first makes any pixel the icon leaves alone read as 0xFF bytes, which the
  // blank-picture checks below rely on.
  Surface s(size, size);
  s.FillRect(0, 0, size, size, kWhite);
  DrawBuiltInIcon(s, number, size, {0, 0});
  return s;
}

TEST(FormatIcon, NumbersFollowThePreviewExtensionTableInAnyCase) {
  struct Case {
    const char* path;
    int number;
  };
  // Extension case never matters, even for a non-ASCII stem. Only the last path component's
  // extension counts, so "folder.dst/file" gets 0, as do unknown or missing extensions.
  const std::vector<Case> cases = {
      {"designs/rose.dst", 21}, {"designs/ROSE.DST", 21}, {"a.emd", 31},      {"a.vip", 30},
      {"a.pec", 3},             {"a.t05", 28},            {"colours.edr", 2}, {"a.blk", 0},
      {"a.cnd", 0},             {"a.zip", 0},             {"no-extension", 0}, {"folder.dst/file", 0},
      {"\xd1\x86\xd0\xb2\xd0\xb5\xd1\x82\xd0\xbe\xd0\xba_\xe8\x8a\xb1.DsT", 21},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatIconNumber(c.path), c.number) << c.path;
}

TEST(FormatIcon, ResourceNamesHaveThreeDigits) {
  // Numbers are zero-padded to three digits after the prefix.
  EXPECT_EQ(FormatIconName(3), "ICO_003");
  EXPECT_EQ(FormatIconName(21), "ICO_021");
  EXPECT_EQ(FormatIconName(31), "ICO_031");
}

TEST(FormatIcon, BrokenDstShowsItsIconCentredInAFramedWhiteField) {
  Surface bitmap;
  // Asking for a framed 200×100 field gives a 202×102 bitmap.
  ASSERT_TRUE(DrawFormatIcon(nullptr, "broken.dst", bitmap, 200, 100, true));
  ASSERT_EQ(bitmap.Width(), 202);
  ASSERT_EQ(bitmap.Height(), 102);
  const Surface icon = PictureOnWhite(21, kLargeIconSize);
  // The icon is centred in the whole bitmap, and the loop takes kLargeIconSize as 32: (202−32)/2 =
  // 85 and (102−32)/2 = 35.
  constexpr int kLeft = 85, kTop = 35;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      Colorref want = kWhite;
      // The shadow covers column 0 for y 0..100 and row 0 for x 0..200, so row 101 and column 201
      // stay white.
      if ((x == 0 && y <= 100) || (y == 0 && x <= 200)) want = kFrameShadow;
      if (x >= kLeft && x < kLeft + 32 && y >= kTop && y < kTop + 32) want = icon.PixelAt(x - kLeft, y - kTop);
      ASSERT_EQ(bitmap.PixelAt(x, y), want) << x << "," << y;
    }
  }
}

TEST(FormatIcon, UnframedFieldHasThePreviewSizeAndNoFrame) {
  Surface bitmap;
  // Without a frame the bitmap keeps the asked size, and the icon sits at x = (40−32)/2 = 4, y =
  // (33−32)/2 = 0.
  ASSERT_TRUE(DrawFormatIcon(nullptr, "a.EMD", bitmap, 40, 33, false));
  ASSERT_EQ(bitmap.Width(), 40);
  ASSERT_EQ(bitmap.Height(), 33);
  EXPECT_EQ(bitmap.PixelAt(0, 0), kWhite);
  EXPECT_EQ(bitmap.PixelAt(39, 32), kWhite);
  const Surface icon = PictureOnWhite(31, kLargeIconSize);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(bitmap.PixelAt(4 + x, y), icon.PixelAt(x, y));
  }
}

TEST(FormatIcon, UnknownExtensionGetsTheGenericDocumentHere) {
  Surface unknown;
  // The expected bitmap is rebuilt from the same two steps with the generic picture at (85, 35)
  // and must match byte for byte.
  ASSERT_TRUE(DrawFormatIcon(nullptr, "design.blk", unknown, 200, 100, true));
  Surface generic;
  PrepareIconField(generic, 200, 100, true);
  DrawBuiltInIcon(generic, kGenericIconNumber, kLargeIconSize, {85, 35});
  EXPECT_EQ(std::vector<std::uint8_t>(unknown.Pixels().begin(), unknown.Pixels().end()),
            std::vector<std::uint8_t>(generic.Pixels().begin(), generic.Pixels().end()));
}

TEST(FormatIcon, FieldsThatDoNotFitLeaveTheBitmapAlone) {
  // Zero, negative, huge and over-wide sizes are refused. The pre-filled 3×2 bitmap shows that a
  // refusal leaves its size and pixels alone.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 100}, {200, -5}, {-3, -3}, {100000, 100000},
                                                                  {20000, 100}, {1025, 1024}}) {
    Surface bitmap(3, 2);
    bitmap.FillRect(0, 0, 3, 2, MakeColor(1, 2, 3));
    EXPECT_FALSE(DrawFormatIcon(nullptr, "a.dst", bitmap, w, h, true)) << w << "x" << h;
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.PixelAt(2, 1), MakeColor(1, 2, 3));
  }
}

TEST(FormatIcon, TheLargestPreviewPictureStillGetsItsIcon) {
  Surface bitmap;
  // 1024×1024 is accepted while 1025×1024 above is not, and the frame adds two pixels.
  EXPECT_TRUE(DrawFormatIcon(nullptr, "a.dst", bitmap, 1024, 1024, true));
  EXPECT_EQ(bitmap.Width(), 1026);
}

TEST(FormatIcon, EveryPictureIsItsOwnAtBothSizes) {
  for (int size : {kSmallIconSize, kLargeIconSize}) {
    std::set<std::vector<std::uint8_t>> seen;
    // Each numbered picture must draw something and differ from every other one at the same size.
    // A repeat makes set::insert return false.
    for (int number = 1; number <= kFormatIconCount; ++number) {
      const Surface picture = PictureOnWhite(number, size);
      const std::vector<std::uint8_t> pixels(picture.Pixels().begin(), picture.Pixels().end());
      EXPECT_NE(pixels, std::vector<std::uint8_t>(pixels.size(), 0xFF)) << "icon " << number << " is empty";
      EXPECT_TRUE(seen.insert(pixels).second) << "icon " << number << " at " << size << " repeats another";
    }
  }
}

TEST(FormatIcon, UnknownNumbersAndSizesDrawNothing) {
  // Number 0, number 32 and size 24 all leave the white surface untouched.
  for (const auto& [number, size] : std::vector<std::pair<int, int>>{{0, 32}, {32, 32}, {3, 24}}) {
    const Surface s = PictureOnWhite(number, size);
    for (std::uint8_t byte : s.Pixels()) ASSERT_EQ(byte, 0xFF);
  }
}

}  // namespace
}  // namespace fenwix
