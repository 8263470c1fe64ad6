#include "render/renderer.h"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cmath>
#include <vector>

#include "preview/preview.h"
#include "stitch/numeric.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using Records = std::vector<StitchRecord>;

struct Rendered {
  ErrorFlag error = 0;
  DesignInfo info;
  Surface bitmap;
};

// Every picture is drawn on a scratch canvas that must be all zero again
// afterwards, whether the design was drawn or refused.
Rendered Render(const Records& records, const ThreadColorTable& colors = DefaultColorTable(),
                const RenderRequest& request = {}) {
  Rendered out;
  CanvasScratch scratch;
  RenderDesign(test::StitchFileBytes(records), colors, kWhite, request, out.bitmap, out.info, out.error, scratch);
  EXPECT_TRUE(scratch.AllZero());
  return out;
}

// Moves of any length as stitch records (pieces of at most 127), like the writer.
void Move(Records& r, int dx, int dy, std::uint8_t kind = 0x80) {
  while (dx != 0 || dy != 0) {
    const int px = std::clamp(dx, -127, 127);
    const int py = std::clamp(dy, -127, 127);
    std::uint8_t flags = kind;
    if (px < 0) flags |= kSignX;
    if (py < 0) flags |= kSignY;
    r.push_back({flags, static_cast<std::uint8_t>(std::abs(py)), static_cast<std::uint8_t>(std::abs(px))});
    dx -= px;
    dy -= py;
  }
}

Records Rectangle(int width, int height) {
  Records r;
  Move(r, width, 0);
  Move(r, 0, height);
  r.push_back({0xF8, 0, 0});
  return r;
}

// The bounding box of pixels that differ from white, in bitmap coordinates,
// leaving out the frame.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box InkBox(const Surface& s) {
  Box b;
  for (int y = 1; y + 1 < s.Height(); ++y) {
    for (int x = 1; x + 1 < s.Width(); ++x) {
      if (s.PixelAt(x, y) == kWhite) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

TEST(RenderDesign, SmallDesignKeepsItsCalibratedSizeAndIsCentred) {
  // 30 x 15 mm: a canvas of 110 x 60 placed at column 45, row 20 of 200 x 100.
  const Rendered r = Render(Rectangle(300, 150));
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.bitmap.Width(), 202);
  EXPECT_EQ(r.bitmap.Height(), 102);
  EXPECT_EQ(r.info.Width(), 300);
  EXPECT_EQ(r.info.Height(), 150);
  EXPECT_EQ(r.info.StitchCount, 6);
  const Box ink = InkBox(r.bitmap);
  // The design fills the canvas's drawing rectangle (4..106, 4..56) plus a
  // pixel of sharpening; +1 for the frame.
  EXPECT_GE(ink.left, 1 + 45 + 3);
  EXPECT_LE(ink.right, 1 + 45 + 106);
  EXPECT_GE(ink.top, 1 + 20 + 3);
  EXPECT_LE(ink.bottom, 1 + 20 + 56);
  EXPECT_GE(ink.right - ink.left, 100);
}

TEST(RenderDesign, LargeDesignIsReducedToFit) {
  // 200 x 100 mm: canvas 677 x 343, reduced to 195 x 99 at (2, 0).
  const Rendered r = Render(Rectangle(2000, 1000));
  ASSERT_EQ(r.error, 0);
  const Box ink = InkBox(r.bitmap);
  EXPECT_GE(ink.left, 1 + 2);
  EXPECT_LE(ink.right, 1 + 2 + 194);
  EXPECT_GE(ink.top, 1);
  EXPECT_LE(ink.bottom, 100);
  EXPECT_GE(ink.right - ink.left, 185);
  EXPECT_GE(ink.bottom - ink.top, 90);
}

TEST(RenderDesign, StraightLineIsDrawnAtTheCalibratedScale) {
  Records line;
  Move(line, 300, 0);
  line.push_back({0xF8, 0, 0});
  const Rendered r = Render(line);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.info.Height(), 0);
  const Box ink = InkBox(r.bitmap);
  EXPECT_LE(ink.bottom - ink.top, 2);
  EXPECT_NEAR(ink.right - ink.left, 100, 3);  // 30 mm at 200 px per 60 mm
}

TEST(RenderDesign, RefusesWhatCannotBeDrawn) {
  struct Case {
    const char* what;
    Records records;
    RenderRequest request;
  };
  Records too_wide;
  Move(too_wide, 10001, 0);
  Records exact;
  Move(exact, 10000, 0);
  const Case refused[] = {
      {"a span beyond one metre", too_wide, {}},
      {"no extent", {{0xE0, 0, 0}, {0xF8, 0, 0}}, {}},
      {"zero width", Rectangle(300, 150), {0, 100, true, 3.3, 3.3}},
      {"negative height", Rectangle(300, 150), {200, -5, true, 3.3, 3.3}},
      {"zero scale", Rectangle(300, 150), {200, 100, true, 0, 3.3}},
      {"negative scale", Rectangle(300, 150), {200, 100, true, 3.3, -200.0 / 60}},
      {"a picture of gigabytes", Rectangle(300, 150), {6000, 6000, true, 3.3, 3.3}},
      {"a picture just above the limit", Rectangle(300, 150), {1025, 1024, true, 3.3, 3.3}},
  };
  for (const Case& c : refused) {
    const Rendered r = Render(c.records, DefaultColorTable(), c.request);
    EXPECT_EQ(r.error, 1) << c.what;
    // The bitmap is left as it was.
    Surface bitmap(3, 2);
    bitmap.SetPixel(1, 1, MakeColor(1, 2, 3));
    DesignInfo info;
    ErrorFlag error = 0;
    CanvasScratch scratch;
    RenderDesign(test::StitchFileBytes(c.records), DefaultColorTable(), kWhite, c.request, bitmap, info, error,
                 scratch);
    EXPECT_EQ(bitmap.Width(), 3) << c.what;
    EXPECT_EQ(bitmap.PixelAt(1, 1), MakeColor(1, 2, 3)) << c.what;
  }
  EXPECT_EQ(Render(exact).error, 0) << "exactly one metre is drawn";
  // A calibration that would need a canvas of gigabytes draws on the largest
  // canvas instead: a setting never makes a good design fail.
  const Rendered fine = Render(Rectangle(9000, 9000), DefaultColorTable(), {200, 100, true, 200.0, 200.0});
  EXPECT_EQ(fine.error, 0);
  EXPECT_EQ(fine.bitmap.Width(), 202);
}

TEST(RenderDesign, ExtremeCalibrationNeverWritesOutsideTheCanvas) {
  // At 200 px per 2 mm the centring's rounding exceeds the 4-pixel margin.
  for (int size : {1, 3, 7, 31}) {
    const Rendered r = Render(Rectangle(size, size), DefaultColorTable(), {200, 100, true, 100.0, 100.0});
    EXPECT_EQ(r.error, 0) << size;
  }
}

TEST(RenderDesign, PenUpForAJumpAndTheRecordAfterIt) {
  ThreadColorTable colors = DefaultColorTable();
  // A stitch right, a jump down, a stitch back left (not drawn), a stitch down (drawn).
  Records r;
  Move(r, 150, 0);
  Move(r, 0, -60, 0x81);
  Move(r, -150, 0);
  Move(r, 0, -60);
  r.push_back({0xF8, 0, 0});
  const Rendered out = Render(r, colors, {200, 100, false, 200.0 / 60, 200.0 / 60});
  ASSERT_EQ(out.error, 0);
  // The bottom-left corner region stays white: the return stitch was not drawn.
  const Box ink = InkBox(out.bitmap);
  int inked_on_middle_row = 0;
  const int middle = (ink.top + ink.bottom) / 2;
  for (int x = ink.left; x <= ink.right; ++x) inked_on_middle_row += out.bitmap.PixelAt(x, middle) != kWhite;
  EXPECT_LE(inked_on_middle_row, 4) << "only the last vertical stitch crosses the middle row";
}

// A block of `n` stitch records, moving back and forth by 5.
void Block(Records& r, int n) {
  for (int i = 0; i < n; ++i) r.push_back({static_cast<std::uint8_t>(i % 2 ? 0xA0 : 0x80), 3, 5});
}

TEST(RenderFigures, ThreadChangesAndDistinctColors) {
  const ThreadColorTable defaults = DefaultColorTable();
  ThreadColorTable same_first_and_third = defaults;
  same_first_and_third[2] = defaults[0];
  ThreadColorTable same_first_two = defaults;
  same_first_two[1] = defaults[0];
  const StitchRecord plain{0xE8, 0, 0};
  auto needle = [](int n) { return StitchRecord{static_cast<std::uint8_t>(0xE8 + n), 0, 0}; };
  const StitchRecord bank{0xF2, 0, 0};
  const StitchRecord end{0xF8, 0, 0};

  struct Case {
    const char* what;
    std::vector<Records> parts;
    ThreadColorTable colors;
    int thread_changes;
    int distinct;
  };
  auto blocks = [&](std::initializer_list<std::pair<std::vector<StitchRecord>, int>> layout) {
    std::vector<Records> parts;
    for (const auto& [prefix, n] : layout) {
      Records p(prefix.begin(), prefix.end());
      Block(p, n);
      parts.push_back(p);
    }
    parts.push_back({end});
    return parts;
  };
  const Case cases[] = {
      {"one colour", blocks({{{}, 20}}), defaults, 1, 1},
      {"three plain blocks", blocks({{{}, 20}, {{plain}, 20}, {{plain}, 20}}), defaults, 3, 3},
      {"plain, first and third alike", blocks({{{}, 20}, {{plain}, 20}, {{plain}, 20}}), same_first_and_third, 3, 2},
      {"numbered 1, 2, 3", blocks({{{needle(1)}, 20}, {{needle(2)}, 20}, {{needle(3)}, 20}}), defaults, 3, 3},
      {"numbered 1, 2, 1", blocks({{{needle(1)}, 20}, {{needle(2)}, 20}, {{needle(1)}, 20}}), defaults, 2, 2},
      {"a change right before the end", blocks({{{}, 20}, {{plain}, 20}, {{plain}, 0}}), defaults, 2, 2},
      {"numbered alike, short last block", blocks({{{needle(1)}, 20}, {{needle(2)}, 5}}), same_first_two, 1, 1},
      {"needle bank: 0x92 then needle 2 is needle 12",
       blocks({{{needle(1)}, 20}, {{bank, needle(2)}, 20}}), defaults, 2, 2},
      // Plain and numbered changes mixed: drawn in plain mode, every change advancing.
      {"mixed plain and numbered", blocks({{{}, 20}, {{needle(5)}, 20}, {{plain}, 20}}), defaults, 3, 3},
  };
  for (const Case& c : cases) {
    Records r;
    for (const Records& p : c.parts) r.insert(r.end(), p.begin(), p.end());
    const Rendered out = Render(r, c.colors);
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.info.ThreadChanges, c.thread_changes) << c.what;
    EXPECT_EQ(out.info.DistinctColors, c.distinct) << c.what;
  }
}

TEST(RenderFigures, NeedleBankPrefixIsNotCountedAsAStitch) {
  Records r;
  Block(r, 12);
  r.push_back({0x92, 0, 5});  // moves, so it is drawn, but not counted
  r.push_back({0xE9, 0, 0});
  Block(r, 12);
  r.push_back({0xF8, 0, 0});
  const Rendered out = Render(r);
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.info.StitchCount, static_cast<int>(r.size()) - 1);
}

// A filled block (rows one pixel apart) in one colour, so sharpening leaves
// its middle flat; returns the colour drawn there.
Colorref FlatColorOf(Colorref thread) {
  ThreadColorTable colors = DefaultColorTable();
  colors[0] = thread;
  Records r;
  for (int row = 0; row < 40; ++row) {
    Move(r, row % 2 ? -150 : 150, 0);
    Move(r, 0, -3);
  }
  r.push_back({0xF8, 0, 0});
  const Rendered out = Render(r, colors);
  const Box ink = InkBox(out.bitmap);
  return out.bitmap.PixelAt((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
}

TEST(RenderColors, VeryBrightThreadsAreDarkened) {
  EXPECT_EQ(FlatColorOf(MakeColor(240, 240, 240)), MakeColor(216, 216, 216));
  EXPECT_EQ(FlatColorOf(MakeColor(231, 255, 240)), MakeColor(208, 230, 216));
  EXPECT_EQ(FlatColorOf(MakeColor(230, 255, 255)), MakeColor(230, 255, 255));
  EXPECT_EQ(FlatColorOf(MakeColor(12, 34, 56)), MakeColor(12, 34, 56));
}

TEST(SharpenPixels, ExactHalvesGoToEven) {
  // Centre 10 with neighbours summing to 5: (220 - 15) / 10 = 20.5 -> 20.
  std::vector<std::uint8_t> px(3 * 3 * 3, 0);
  auto at = [&](int x, int y) { return static_cast<std::size_t>((y * 3 + x) * 3); };
  for (int c = 0; c < 3; ++c) {
    px[at(1, 1) + c] = 10;
    px[at(1, 0) + c] = 5;
  }
  SharpenPixels(px, 3, 3);
  EXPECT_EQ(px[at(1, 1)], 20);
  // A border pixel uses itself for its missing neighbour; results clamp to 0..255.
  std::vector<std::uint8_t> edge = {255, 255, 255, 0, 0, 0};
  SharpenPixels(edge, 2, 1);
  EXPECT_EQ(edge[0], 255);  // 22*255 - 3*(255*3 + 0) = 3315 -> 331.5 -> clamped
  EXPECT_EQ(edge[3], 0);
}

TEST(SharpenPixels, EveryPossibleInputRoundsAsTheFormulaSays) {
  // Every centre 0..255 with every sum of its four neighbours 0..1020, in
  // one picture so that the sums pass through the row loop as drawn
  // pictures do: the middle row alternates pixels under test and fillers,
  // each a left and right neighbour of 0 (sums 0..510 above and below) or
  // 255 (sums 510..1020); the rows above and below give the rest.
  for (const int filler : {0, 255}) {
    struct Probe {
      int centre;
      int vertical;  // up + down
    };
    std::vector<Probe> probes;
    for (int centre = 0; centre <= 255; ++centre) {
      for (int vertical = 0; vertical <= 510; ++vertical) probes.push_back({centre, vertical});
    }
    const int tested = static_cast<int>((probes.size() + 2) / 3);  // three channels a pixel
    const int width = 2 * tested + 1;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> px(stride * 3, static_cast<std::uint8_t>(filler));
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const std::size_t at = (2 * (i / 3) + 1) * 3 + i % 3;
      const int up = std::min(probes[i].vertical, 255);
      px[at] = static_cast<std::uint8_t>(up);
      px[stride + at] = static_cast<std::uint8_t>(probes[i].centre);
      px[2 * stride + at] = static_cast<std::uint8_t>(probes[i].vertical - up);
    }
    SharpenPixels(px, width, 3);
    int wrong = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const std::size_t at = (2 * (i / 3) + 1) * 3 + i % 3;
      const int sum = 22 * probes[i].centre - 3 * (probes[i].vertical + 2 * filler);
      const auto expected = static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundDivHalfEven(sum, 10), 0, 255));
      if (px[stride + at] != expected && ++wrong <= 5) {
        ADD_FAILURE() << "centre " << probes[i].centre << ", neighbours " << probes[i].vertical + 2 * filler << ": "
                      << int{px[stride + at]} << " instead of " << int{expected};
      }
    }
    EXPECT_EQ(wrong, 0) << "filler " << filler;
  }
}

TEST(SharpenPixels, FlatAreasKeepTheirColour) {
  std::vector<std::uint8_t> px(5 * 4 * 3, 77);
  SharpenPixels(px, 5, 4);
  for (std::uint8_t v : px) EXPECT_EQ(v, 77);
}

TEST(CopyPixelsToBitmap, SunkenFrame) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6};  // 2 x 1
  Surface bitmap;
  CopyPixelsToBitmap(pixels, bitmap, 2, 1, true);
  ASSERT_EQ(bitmap.Width(), 4);
  ASSERT_EQ(bitmap.Height(), 3);
  const Colorref grey = MakeColor(127, 127, 127);
  EXPECT_EQ(bitmap.PixelAt(0, 0), grey);
  EXPECT_EQ(bitmap.PixelAt(2, 0), grey);
  EXPECT_EQ(bitmap.PixelAt(3, 0), kWhite);
  EXPECT_EQ(bitmap.PixelAt(0, 1), grey);
  EXPECT_EQ(bitmap.PixelAt(0, 2), kWhite);
  EXPECT_EQ(bitmap.PixelAt(3, 1), kWhite);
  EXPECT_EQ(bitmap.PixelAt(1, 1), MakeColor(3, 2, 1));
  EXPECT_EQ(bitmap.PixelAt(2, 1), MakeColor(6, 5, 4));

  Surface plain;
  CopyPixelsToBitmap(pixels, plain, 2, 1, false);
  ASSERT_EQ(plain.Width(), 2);
  EXPECT_EQ(plain.PixelAt(1, 0), MakeColor(6, 5, 4));
}

TEST(RenderGolden, SmallDesignPixelForPixel) {
  // Two colours, a jump between them.
  Records r;
  for (int i = 0; i < 24; ++i) Move(r, i % 2 ? -120 : 120, 10);
  r.push_back({0xE8, 0, 0});
  Move(r, 60, -60, 0x81);
  for (int i = 0; i < 36; ++i) {
    const double a = i * 3.14159265 / 18;
    Move(r, static_cast<int>(25 * std::cos(a)), static_cast<int>(25 * std::sin(a)));
  }
  r.push_back({0xF8, 0, 0});
  const Rendered out = Render(r);
  ASSERT_EQ(out.error, 0);
  test::ExpectMatchesGolden(out.bitmap, "render_two_colours");
}

// The scratch canvas a caller keeps from picture to picture.

TEST(CanvasScratch, APictureAfterALargerOneIsTheSameAsOnAFreshCanvas) {
  Records big = Rectangle(2500, 1800);
  for (int i = 0; i < 40; ++i) Move(big, i % 2 ? -2400 : 2400, 40);
  big.push_back({0xF8, 0, 0});
  Records small;
  for (int i = 0; i < 20; ++i) Move(small, i % 2 ? -150 : 150, 12);
  small.push_back({0xF8, 0, 0});
  const std::vector<std::uint8_t> file = test::StitchFileBytes(small);

  CanvasScratch kept;
  Surface first;
  DesignInfo info;
  ErrorFlag error = 0;
  RenderDesign(test::StitchFileBytes(big), DefaultColorTable(), kWhite, {}, first, info, error, kept);
  RgbaImage big_thumbnail;
  RenderThumbnail(test::StitchFileBytes(big), DefaultColorTable(), 256, big_thumbnail, info, error, kept);
  ASSERT_EQ(error, 0);
  const std::size_t capacity = kept.Capacity();
  EXPECT_GT(capacity, 0u);
  EXPECT_TRUE(kept.AllZero());

  Surface again;
  RenderDesign(file, DefaultColorTable(), kWhite, {}, again, info, error, kept);
  RgbaImage thumbnail_again;
  RenderThumbnail(file, DefaultColorTable(), 64, thumbnail_again, info, error, kept);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(kept.Capacity(), capacity) << "a smaller canvas reuses the memory";
  EXPECT_TRUE(kept.AllZero());

  CanvasScratch fresh;
  Surface expected;
  RenderDesign(file, DefaultColorTable(), kWhite, {}, expected, info, error, fresh);
  RgbaImage expected_thumbnail;
  RenderThumbnail(file, DefaultColorTable(), 64, expected_thumbnail, info, error, fresh);
  EXPECT_TRUE(std::ranges::equal(again.Pixels(), expected.Pixels()));
  EXPECT_EQ(thumbnail_again.pixels, expected_thumbnail.pixels);
}

TEST(CanvasScratch, ALargeCanvasIsReleasedAfterUse) {
  // 90 cm at 10 pixels a millimetre: the largest canvas, above what is kept.
  CanvasScratch scratch;
  Surface bitmap;
  DesignInfo info;
  ErrorFlag error = 0;
  RenderDesign(test::StitchFileBytes(Rectangle(9000, 9000)), DefaultColorTable(), kWhite,
               {200, 100, true, 10.0, 10.0}, bitmap, info, error, scratch);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(scratch.Capacity(), 0u);
  RenderDesign(test::StitchFileBytes(Rectangle(300, 150)), DefaultColorTable(), kWhite, {}, bitmap, info, error,
               scratch);
  EXPECT_GT(scratch.Capacity(), 0u);
  EXPECT_LE(scratch.Capacity(), kKeptScratchBytes);
}

TEST(CanvasScratch, ALeaseEndedEarlyLeavesItClean) {
  CanvasScratch scratch;
  {
    CanvasLease lease(scratch, 1000);
    ASSERT_EQ(lease.Bytes().size(), 1000u);
    // A second picture at the same time (a nested preview) gets memory of its own.
    CanvasLease nested(scratch, 500);
    EXPECT_NE(nested.Bytes().data(), lease.Bytes().data());
    EXPECT_TRUE(std::ranges::all_of(nested.Bytes(), [](std::uint8_t b) { return b == 0; }));
    nested.Bytes()[7] = 3;
    lease.Bytes()[0] = 1;
    lease.Bytes()[999] = 2;
    // Ends without reading back, as on a refused design or an exception.
  }
  EXPECT_EQ(scratch.Capacity(), 1000u);
  EXPECT_TRUE(scratch.AllZero());
  CanvasLease again(scratch, 800);
  EXPECT_TRUE(std::ranges::all_of(again.Bytes(), [](std::uint8_t b) { return b == 0; }));
}

// The thumbnail picture.

struct Thumb {
  ErrorFlag error = 0;
  DesignInfo info;
  RgbaImage image;
};

Thumb Thumbnail(const Records& records, int size, const ThreadColorTable& colors = DefaultColorTable()) {
  Thumb out;
  CanvasScratch scratch;
  RenderThumbnail(test::StitchFileBytes(records), colors, size, out.image, out.info, out.error, scratch);
  EXPECT_TRUE(scratch.AllZero());
  return out;
}

std::uint8_t AlphaAt(const RgbaImage& image, int x, int y) {
  return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
}

TEST(RenderThumbnail, KeepsTheAspectWithItsLongerSideAtTheSizeAsked) {
  struct Case {
    const char* what;
    int width;  // in 0.1 mm
    int height;
    int size;
    int expected_w;
    int expected_h;
  };
  const Case cases[] = {
      {"wide", 400, 100, 256, 256, 64},
      {"tall", 100, 400, 256, 64, 256},
      {"square", 300, 300, 100, 100, 100},
      {"above the drawn limit", 400, 200, 2560, 1024, 512},
      {"the smallest size", 400, 200, 8, 8, 4},
  };
  for (const Case& c : cases) {
    const Thumb t = Thumbnail(Rectangle(c.width, c.height), c.size);
    ASSERT_EQ(t.error, 0) << c.what;
    EXPECT_EQ(t.image.width, c.expected_w) << c.what;
    EXPECT_EQ(t.image.height, c.expected_h) << c.what;
    EXPECT_EQ(t.image.pixels.size(), static_cast<std::size_t>(c.expected_w) * c.expected_h * 4) << c.what;
    EXPECT_EQ(t.info.Width(), c.width) << c.what << ": the same figures as the menu";
  }
}

TEST(RenderThumbnail, TransparentWhereNothingIsSewnAndOpaqueColoursWhereItIs) {
  // An L: along the bottom, then up the right side; the rest is not sewn.
  const Thumb t = Thumbnail(Rectangle(600, 600), 64);
  ASSERT_EQ(t.error, 0);
  EXPECT_EQ(AlphaAt(t.image, 32, 32), 0);
  EXPECT_EQ(AlphaAt(t.image, 0, 0), 0);
  int sewn = 0;
  for (int x = 0; x < t.image.width; ++x) sewn += AlphaAt(t.image, x, 63) > 0;
  EXPECT_GT(sewn, 60) << "the bottom edge is sewn all along";
  const std::uint8_t* corner = t.image.pixels.data() + 4 * (63 * 64 + 10);
  const Colorref blue = DefaultColorTable()[0];
  EXPECT_EQ(corner[0], RedOf(blue));
  EXPECT_EQ(corner[1], GreenOf(blue));
  EXPECT_EQ(corner[2], BlueOf(blue));
}

TEST(RenderThumbnail, AlphaIsTheShareOfThePixelThatIsSewn) {
  // A 4 mm line asked at 8 pixels is drawn twice as large (16 canvas pixels,
  // one row) and reduced by 2 x 2 blocks: each block has 2 of its 4 pixels
  // sewn, the last only 1 (a line's end point is not drawn).
  Records line;
  Move(line, 40, 0);
  line.push_back({0xF8, 0, 0});
  const Thumb t = Thumbnail(line, 8);
  ASSERT_EQ(t.error, 0);
  ASSERT_EQ(t.image.width, 8);
  ASSERT_EQ(t.image.height, 1);
  EXPECT_EQ(AlphaAt(t.image, 3, 0), 128) << "half a pixel: 127.5, halves to even";
  EXPECT_EQ(AlphaAt(t.image, 7, 0), 64);
  // A one-metre line drawn at 2048 canvas pixels into 8: each picture pixel
  // is 256 x 256 canvas pixels, of which one row of 256 is sewn.
  Records long_line;
  Move(long_line, 10000, 0);
  long_line.push_back({0xF8, 0, 0});
  const Thumb l = Thumbnail(long_line, 8);
  ASSERT_EQ(l.error, 0);
  EXPECT_EQ(AlphaAt(l.image, 3, 0), 1);
}

TEST(RenderThumbnail, RefusesWhatCannotBeShown) {
  Records too_wide;
  Move(too_wide, 10001, 0);
  for (const auto& [what, records, size] : std::initializer_list<std::tuple<const char*, Records, int>>{
           {"no size", Rectangle(100, 100), 0},
           {"above the largest size", Rectangle(100, 100), 2561},
           {"no extent", Records{{0xE0, 0, 0}, {0xF8, 0, 0}}, 64},
           {"beyond one metre", too_wide, 64}}) {
    RgbaImage image;
    image.width = 5;
    DesignInfo info;
    ErrorFlag error = 0;
    CanvasScratch scratch;
    RenderThumbnail(test::StitchFileBytes(records), DefaultColorTable(), size, image, info, error, scratch);
    EXPECT_TRUE(scratch.AllZero()) << what;
    EXPECT_EQ(error, 1) << what;
    EXPECT_EQ(image.width, 5) << what << ": the picture is left as it was";
  }
}

}  // namespace
}  // namespace fenwix
