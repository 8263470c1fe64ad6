/*
 * Tests AddLightOutline, which adds a fading white halo to the transparent pixels next to sewn
 * pixels of an RGBA thumbnail. Column builds a small stitch file and renders it through
 * RenderThumbnail, giving real pictures in any thread colour. The pixels are then composited over
 * white or over the dark background #232629. They are judged with the standard sRGB
 * relative-luminance and contrast-ratio formulas. One test requires the halo to be invisible over
 * white and to give every edge a contrast of at least 3 over the dark background. The other checks
 * the exact two-pixel falloff and that empty or inconsistent images are left unchanged.
 */
#include "render/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/renderer.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

// Channels are doubles so that blended values keep their fractions.
struct Rgb {
  double red;
  double green;
  double blue;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBreezeDark{0x23, 0x26, 0x29};

// Turns an sRGB channel into linear light; for example, 128 → 0.502 → ((0.502+0.055)/1.055)^2.4 ≈
// 0.216.
double Linear(double channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(Rgb c) { return 0.2126 * Linear(c.red) + 0.7152 * Linear(c.green) + 0.0722 * Linear(c.blue); }
// The ratio is symmetric and runs from 1 to 21; black against white gives (1+0.05)/(0+0.05) = 21.
double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A pixel as a file manager shows it over `background`.
Rgb Over(const RgbaImage& image, std::size_t i, Rgb background) {
  // Pixel i starts at byte i×kBytesPerPixel with alpha in byte 3, and is blended as straight
  // alpha. For example, alpha 128 with red 255 over red 35 gives 0.502×255 + 0.498×35 ≈ 145.
  const std::uint8_t* p = image.pixels.data() + i * RgbaImage::kBytesPerPixel;
  const double a = p[3] / 255.0;
  return {a * p[0] + (1 - a) * background.red, a * p[1] + (1 - a) * background.green,
          a * p[2] + (1 - a) * background.blue};
}

// A satin column across the middle of a wider extent (jumps reach its
// corners), so that the picture has room around what is sewn.
RgbaImage Column(Colorref thread) {
  std::vector<StitchRecord> r;
  // Each record stores sign bits in the flags and the magnitudes with dy before dx.
  const auto move = [&r](int dx, int dy, std::uint8_t kind) {
    std::uint8_t flags = kind;
    if (dx < 0) flags |= kSignX;
    if (dy < 0) flags |= kSignY;
    r.push_back({flags, static_cast<std::uint8_t>(std::abs(dy)), static_cast<std::uint8_t>(std::abs(dx))});
  };
  // The jumps reach −100 and +140 on both axes and then stop at (−80, −10), where the column
  // starts.
  move(-100, -100, kind::kJump);
  move(120, 120, kind::kJump);
  move(120, 120, kind::kJump);
  move(-120, -120, kind::kJump);
  move(-100, -30, kind::kJump);
  move(0, 0, kind::kStitch);
  // Forty stitches step 5 across and swing between y −40 and −10, ending at x = 120.
  for (int i = 0; i < 40; ++i) move(5, i % 2 ? 30 : -30, kind::kStitch);
  r.push_back({kEndFlags, 0, 0});
  ThreadColorTable colors = DefaultColorTable();
  // Only slot 0 is replaced, and the column is sewn in that one thread.
  colors[0] = thread;
  RgbaImage image;
  DesignInfo info;
  ErrorFlag error = 0;
  CanvasScratch scratch;
  RenderThumbnail(test::StitchFileBytes(r), colors, 128, image, info, error, scratch);
  EXPECT_EQ(error, 0);
  return image;
}

TEST(LightOutline, DarkThreadsStandOutOverADarkThemeAndNothingChangesOverWhite) {
  struct Thread {
    const char* what;
    Colorref color;
  };
  const std::vector<Thread> threads = {
      {"black", MakeColor(0, 0, 0)},          {"navy", MakeColor(0, 0, 0x80)},
      {"dark green", MakeColor(0, 0x33, 0)},  {"grey", MakeColor(0x80, 0x80, 0x80)},
      {"yellow", MakeColor(0xFF, 0xE0, 0)},   {"white", MakeColor(0xFF, 0xFF, 0xFF)},
  };
  for (const Thread& t : threads) {
    SCOPED_TRACE(t.what);
    const RgbaImage plain = Column(t.color);
    RgbaImage outlined = plain;
    AddLightOutline(outlined);
    ASSERT_EQ(outlined.pixels.size(), plain.pixels.size());
    const int w = plain.width;
    const int h = plain.height;
    const Rgb thread{static_cast<double>(RedOf(t.color)), static_cast<double>(GreenOf(t.color)),
                     static_cast<double>(BlueOf(t.color))};
    const auto alpha = [&](const RgbaImage& image, int x, int y) {
      return image.pixels[(static_cast<std::size_t>(y) * w + x) * RgbaImage::kBytesPerPixel + 3];
    };

    // Over white, every pixel shows as it did without the outline.
    double most = 0;
    // The white halo over white must change no channel by more than 1 anywhere.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
      const Rgb before = Over(plain, i, kWhite);
      const Rgb after = Over(outlined, i, kWhite);
      most = std::max({most, std::abs(before.red - after.red), std::abs(before.green - after.green),
                       std::abs(before.blue - after.blue)});
    }
    EXPECT_LE(most, 1.0) << "over white the picture is as it was";

    // Over #232629, each fully sewn pixel beside an unsewn one has an edge to
    // stand against: the halo there, or the theme itself for light threads.
    int edges = 0;
    double weakest = 100;
    // Border pixels are skipped so that all four neighbours are inside the image.
    for (int y = 1; y + 1 < h; ++y) {
      for (int x = 1; x + 1 < w; ++x) {
        // An edge is a fully opaque pixel with a fully transparent neighbour.
        if (alpha(plain, x, y) != 255) continue;
        for (const auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          if (alpha(plain, x + dx, y + dy) != 0) continue;
          ++edges;
          const Rgb beside = Over(outlined, static_cast<std::size_t>(y + dy) * w + x + dx, kBreezeDark);
          // The better of the two contrasts counts, so light threads may pass on the background
          // alone. The worst edge still has to reach 3:1.
          weakest = std::min(weakest, std::max(Contrast(thread, beside), Contrast(thread, kBreezeDark)));
        }
      }
    }
    // More than 20 edges make sure the check actually saw the column's outline.
    EXPECT_GT(edges, 20);
    EXPECT_GE(weakest, 3.0);
  }
  // Today, black thread over the dark theme: about 1.3:1.
  EXPECT_LT(Contrast(Rgb{0, 0, 0}, kBreezeDark), 1.5);
}

TEST(LightOutline, FadesWithinTwoPixelsAndLeavesEmptyPicturesAlone) {
  RgbaImage image;
  image.width = 9;
  image.height = 1;
  image.pixels.assign(9 * 4, 0);
  // A 9×1 strip gives the outline room to fade on both sides.
  image.pixels[4 * 4 + 3] = 255;  // one sewn pixel, black, in the middle
  AddLightOutline(image);
  std::vector<int> alphas;
  for (int x = 0; x < 9; ++x) alphas.push_back(image.pixels[x * 4 + 3]);
  EXPECT_EQ(alphas, (std::vector<int>{0, 0, kOutlineAlpha / 2, kOutlineAlpha, 255, kOutlineAlpha,
                                      kOutlineAlpha / 2, 0, 0}));
  // Byte 12 is the red channel of the halo pixel at x = 3.
  EXPECT_EQ(image.pixels[3 * 4], 255) << "the halo is white";
  EXPECT_EQ(image.pixels[4 * 4], 0) << "the sewn pixel keeps its colour";

  // An empty image, a fully transparent one and one whose 5-byte buffer does not match 3×2×4 = 24
  // bytes must all come back unchanged.
  for (const RgbaImage& untouched : {RgbaImage{}, RgbaImage{3, 2, std::vector<std::uint8_t>(24, 0)},
                                     RgbaImage{3, 2, std::vector<std::uint8_t>(5, 9)}}) {
    RgbaImage copy = untouched;
    AddLightOutline(copy);
    EXPECT_EQ(copy.pixels, untouched.pixels);
  }
}

}  // namespace
}  // namespace fenwix
