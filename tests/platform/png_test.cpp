/*
 * Tests WritePng and ReadPng on Surface pictures. A round trip must give back every pixel for
 * shapes from a single pixel up to 1000x1000. libpng, reading the file by itself, must see 24-bit
 * RGB with red first. A write that cannot finish must throw IoError. Picture fills a Surface from
 * a colour function, while Noise and StitchLines give unpredictable content and mostly flat
 * content for the row filters.
 */
#include "platform/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/tempdir.h"

namespace fenwix {
namespace {

// Pictures that exercise the row filters: flat runs, a run broken by thin
// lines as a preview is, and noise that no filter predicts.
Surface Picture(int width, int height, const std::function<Colorref(int, int)>& color) {
  Surface surface(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) surface.SetPixel(x, y, color(x, y));
  }
  return surface;
}

// Mixes x and y by multiplication, an xor-shift and another multiplication, then masks to 24 bits,
// so neighbouring pixels share no pattern a filter could predict.
Colorref Noise(int x, int y) {
  std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v & 0xFFFFFF;
}

// A black frame on row and column 0, a red diagonal wherever x + 2y is a multiple of 17 (such as
// (15, 1)), and a blue line on every row where y % 9 is 4; everything else is white.
Colorref StitchLines(int x, int y) {
  if (x == 0 || y == 0) return 0;                           // frame
  if ((x + 2 * y) % 17 == 0) return MakeColor(200, 30, 40);  // a diagonal run
  if (y % 9 == 4) return MakeColor(10, 90, 230);
  return kWhite;
}

TEST(Png, RoundTripsEveryPixel) {
  struct Case {
    std::string name;
    int width;
    int height;
    std::function<Colorref(int, int)> color;
  };
  // The one-column and one-row cases give rows with no pixel to the left, or a picture with no row
  // above, beyond the first.
  const Case cases[] = {
      {"one pixel", 1, 1, [](int, int) { return MakeColor(1, 2, 3); }},
      {"one column", 1, 7, Noise},
      {"one row", 9, 1, Noise},
      {"flat white", 202, 102, [](int, int) { return kWhite; }},
      {"stitch lines", 202, 102, StitchLines},
      {"noise", 202, 102, Noise},
      {"large stitch lines", 1000, 1000, StitchLines},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const Surface written = Picture(c.width, c.height, c.color);
    // Each case rewrites the same path, so a stale file from an earlier case would fail the size
    // checks.
    const auto path = dir / "p.png";
    WritePng(written, path);
    const Surface read = ReadPng(path);
    ASSERT_EQ(read.Width(), c.width) << c.name;
    ASSERT_EQ(read.Height(), c.height) << c.name;
    // The sizes are compared first, so std::equal never reads past the end of the written pixels.
    EXPECT_TRUE(read.Pixels().size() == written.Pixels().size() &&
                std::equal(read.Pixels().begin(), read.Pixels().end(), written.Pixels().begin()))
        << c.name;
  }
}

TEST(Png, StoresRedGreenBlueInThatOrder) {
  // Read without the project's reader, which swaps on its own.
  TempDir dir;
  Surface surface(2, 1);
  surface.SetPixel(0, 0, MakeColor(255, 0, 0));
  surface.SetPixel(1, 0, MakeColor(0, 10, 200));
  WritePng(surface, dir / "c.png");
  // The simplified libpng API needs a zeroed png_image with its version set before begin_read.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (dir / "c.png").c_str()), 0);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);  // 24-bit, no alpha channel
  // Asking for PNG_FORMAT_RGB yields three bytes per pixel in R, G, B order, so the expected bytes
  // are the two MakeColor arguments in sequence.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 10, 200}));
}

// A missing parent folder makes the open fail. /dev/full accepts the open but fails every write,
// so that check runs only where the device exists.
TEST(Png, AFileThatCannotBeWrittenWhollyThrows) {
  const Surface surface = Picture(300, 300, Noise);
  TempDir dir;
  EXPECT_THROW(WritePng(surface, dir / "missing" / "p.png"), IoError);
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_THROW(WritePng(surface, "/dev/full"), IoError);  // the disk fills up
  }
}

}  // namespace
}  // namespace fenwix
