/*
 * Tests ToQImage's conversion of an RgbaImage (a width, a height and row-major bytes in R, G, B, A
 * order) into a QImage, and ThumbnailSide's choice of a square side for a requested box. The
 * conversion must give Format_ARGB32 with straight alpha and every channel kept. It must place the
 * first and last pixel correctly for shapes from one pixel thick up to kMaxThumbnailSide. It must
 * give a null image whenever the width, height and byte count do not agree or a side is out of
 * range.
 */
#include "kde/thumbnailimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/renderer.h"

namespace fenwix::kde {
namespace {

// Nonzero colours under alpha 0, 1 and 7 would be zeroed or rounded by premultiplication, so exact
// channel equality here shows the alpha stays straight.
TEST(ToQImage, KeepsStraightAlphaAndEveryChannel) {
  // Colours under low alpha are what premultiplied formats lose.
  struct Pixel {
    std::uint8_t r, g, b, a;
  };
  const Pixel pixels[] = {
      {0, 0, 0, 0},      {255, 0, 128, 0}, {200, 100, 50, 1},   {17, 34, 51, 7},
      {250, 3, 99, 128}, {1, 2, 3, 254},   {255, 255, 255, 255}, {12, 200, 77, 255},
  };
  RgbaImage picture;
  picture.width = 4;  // two rows of four, so a row or channel swap shows
  picture.height = 2;
  // Each pixel appends its four bytes, row after row, so pixel i lands at column i % 4 and row i /
  // 4; for example pixel 5, {1, 2, 3, 254}, lands at (1, 1).
  for (const Pixel& p : pixels) picture.pixels.insert(picture.pixels.end(), {p.r, p.g, p.b, p.a});

  const QImage image = ToQImage(picture);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(4, 2));
  for (int i = 0; i < 8; ++i) {
    const QRgb got = image.pixel(i % 4, i / 4);
    const Pixel& want = pixels[i];
    EXPECT_EQ(qRed(got), want.r) << i;
    EXPECT_EQ(qGreen(got), want.g) << i;
    EXPECT_EQ(qBlue(got), want.b) << i;
    EXPECT_EQ(qAlpha(got), want.a) << i;
  }
}

// Each shape is either one pixel thick or the largest side, so a swapped width and height or a
// wrong row stride moves the last pixel away from the corner checked below.
TEST(ToQImage, SizesFromOneRowToTheLargestThumbnail) {
  for (const QSize size : {QSize(2, 1), QSize(1, 2), QSize(1024, 3), QSize(5, 1024),
                           QSize(kMaxThumbnailSide, kMaxThumbnailSide)}) {
    RgbaImage picture;
    picture.width = size.width();
    picture.height = size.height();
    picture.pixels.assign(static_cast<std::size_t>(size.width()) * size.height() * 4, 0);
    // The first and the last pixel land where they belong.
    picture.pixels[0] = 1;
    // Byte 0 is the first pixel's red and byte 3 its alpha; the last four bytes are the last
    // pixel, whose red becomes 9 and whose alpha becomes 255.
    picture.pixels[3] = 4;
    picture.pixels[picture.pixels.size() - 4] = 9;
    picture.pixels.back() = 255;
    const QImage image = ToQImage(picture);
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(image.pixel(0, 0), qRgba(1, 0, 0, 4));
    EXPECT_EQ(image.pixel(size.width() - 1, size.height() - 1), qRgba(9, 0, 0, 255))
        << size.width() << "x" << size.height();
  }
}

// Each case breaks one rule: a 3x3 picture needs 3 * 3 * 4 = 36 bytes, so 35 and 37 bytes are each
// off by one.
TEST(ToQImage, APictureThatDoesNotHoldTogetherGivesNoImage) {
  struct Case {
    const char* what;
    int width, height;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"negative width", -2, 2, 16},
      {"pixels missing", 3, 3, 35},
      {"pixels too many", 3, 3, 37},
      {"wider than any thumbnail", kMaxThumbnailSide + 1, 1, (kMaxThumbnailSide + 1) * 4},
  };
  for (const Case& c : cases) {
    RgbaImage picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.pixels.assign(c.bytes, 0x80);
    EXPECT_TRUE(ToQImage(picture).isNull()) << c.what;
  }
}

// The side is the shorter of the box's two sides, so 96x512 gives 96; an empty, negative or 4x4
// box rises to kMinThumbnailSize, and 5000x9000 falls to kMaxThumbnailRequest.
TEST(ThumbnailSide, TheBoxsShorterSideWithinTheEnginesSizes) {
  const std::pair<QSize, int> cases[] = {
      {QSize(128, 128), 128}, {QSize(256, 256), 256},   {QSize(256, 128), 128}, {QSize(96, 512), 96},
      {QSize(0, 0), kMinThumbnailSize}, {QSize(-5, 64), kMinThumbnailSize},  {QSize(4, 4), kMinThumbnailSize},
      {QSize(5000, 9000), kMaxThumbnailRequest},
  };
  for (const auto& [target, side] : cases) {
    EXPECT_EQ(ThumbnailSide(target), side) << target.width() << "x" << target.height();
  }
}

}  // namespace
}  // namespace fenwix::kde
