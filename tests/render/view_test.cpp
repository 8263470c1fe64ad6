#include "render/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "support/fixtures.h"
#include "support/pixelreference.h"

namespace fenwix {
namespace {

using Records = std::vector<StitchRecord>;

// Moves of any length as records of at most 127 per axis.
void Move(Records& r, int dx, int dy, std::uint8_t kind = kind::kStitch) {
  do {
    const int px = std::clamp(dx, -127, 127);
    const int py = std::clamp(dy, -127, 127);
    std::uint8_t flags = kind;
    if (px < 0) flags |= kSignX;
    if (py < 0) flags |= kSignY;
    r.push_back({flags, static_cast<std::uint8_t>(std::abs(py)), static_cast<std::uint8_t>(std::abs(px))});
    dx -= px;
    dy -= py;
  } while (dx != 0 || dy != 0);
}

// A zigzag of `stitches` stitches, `width` across, climbing `step` a stitch.
void Zigzag(Records& r, int stitches, int width, int step) {
  for (int i = 0; i < stitches; ++i) Move(r, i % 2 == 0 ? width : -width, step);
}

void ColorChange(Records& r) { r.push_back({kColorChangeFlags, 0, 0}); }
void End(Records& r) { r.push_back({kEndFlags, 0, 0}); }

std::shared_ptr<StitchDesign> Design(const Records& records, const ThreadColorTable& colors = DefaultColorTable()) {
  auto design = std::make_shared<StitchDesign>();
  design->stitch_file = test::StitchFileBytes(records);
  design->colors = colors;
  return design;
}

// Three colours: zigzags joined by jumps, a short trim after the last change.
Records ThreeColours() {
  Records r;
  Zigzag(r, 40, 90, 6);
  ColorChange(r);
  Move(r, 30, 20, kind::kJump);
  Zigzag(r, 25, 60, -9);
  ColorChange(r);
  Zigzag(r, 30, 40, 4);
  Move(r, -200, 15);  // a long stitch across, pieces of 127
  End(r);
  return r;
}

DesignInfo Figures(const StitchDesign& design) {
  DesignInfo info;
  ErrorFlag error = 0;
  ReadThreadSequence(design, info, error);
  EXPECT_EQ(error, 0);
  return info;
}

std::int64_t Sum(const std::vector<ThreadBlock>& blocks) {
  std::int64_t sum = 0;
  for (const ThreadBlock& b : blocks) sum += b.stitches;
  return sum;
}

TEST(ThreadSequence, BlocksInSewingOrderAddUpToTheStitchCount) {
  ThreadColorTable same = DefaultColorTable();
  same[1] = same[0];  // slot 2 is the same thread as slot 1
  struct Case {
    const char* what;
    Records records;
    ThreadColorTable colors;
    std::vector<Colorref> expected;
  };
  const ThreadColorTable d = DefaultColorTable();
  Records no_change;
  Zigzag(no_change, 30, 50, 5);
  End(no_change);
  Records trim;  // a change followed by a few records only: the trim, not a thread
  Zigzag(trim, 30, 50, 5);
  ColorChange(trim);
  Move(trim, 10, 0, kind::kJump);
  End(trim);
  Records leading;  // a change before anything is sewn leaves no empty block
  ColorChange(leading);
  Zigzag(leading, 30, 50, 5);
  End(leading);
  const std::vector<Case> cases = {
      {"no change", no_change, d, {d[0]}},
      {"two changes", ThreeColours(), d, {d[0], d[1], d[2]}},
      {"change to the same colour", ThreeColours(), same, {d[0], d[2]}},
      {"trim after the last change", trim, d, {d[0]}},
      {"change first", leading, d, {d[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto design = Design(c.records, c.colors);
    DesignInfo info;
    ErrorFlag error = 0;
    const std::vector<ThreadBlock> blocks = ReadThreadSequence(*design, info, error);
    ASSERT_EQ(error, 0);
    std::vector<Colorref> colors;
    for (const ThreadBlock& b : blocks) colors.push_back(b.color);
    EXPECT_EQ(colors, c.expected);
    EXPECT_EQ(Sum(blocks), info.StitchCount);
    for (const ThreadBlock& b : blocks) EXPECT_GT(b.stitches, 0);
    EXPECT_EQ(info.Blocks.size(), blocks.size()) << "every picture leaves the same blocks";
  }
}

// The sequence is what the machine is threaded by: a colour that sews is a
// block however short it is; only the menu's figures leave out a short
// last colour. A last colour that only trims or ends sews no thread.
TEST(ThreadSequence, EveryColourThatSewsIsABlockHoweverShortTheLast) {
  struct Ending {
    const char* what;
    int tail_stitches;  // stitches after the last change; -1: a trim only, -2: the end only
    std::size_t blocks;
    int menu_changes;
  };
  // The last block counts its change, its stitches and the end: the menu
  // counts it from ten records on.
  const std::vector<Ending> endings = {
      {"a tail of 1 stitch", 1, 2, 1},    {"a tail of 7 stitches", 7, 2, 1}, {"a tail of 8 stitches", 8, 2, 2},
      {"a tail of 9 stitches", 9, 2, 2},  {"a tail of 10 stitches", 10, 2, 2},
      {"a tail of 11 stitches", 11, 2, 2}, {"a trim only", -1, 1, 1},    {"the end only", -2, 1, 1},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    Records r;
    Zigzag(r, 30, 50, 5);
    ColorChange(r);
    if (e.tail_stitches == -1) {
      for (int i = 0; i < 3; ++i) Move(r, 8, 0, kind::kJump);
    } else if (e.tail_stitches > 0) {
      Zigzag(r, e.tail_stitches, 12, 3);
    }
    End(r);
    auto design = Design(r);
    const DesignInfo info = Figures(*design);
    ASSERT_EQ(info.Blocks.size(), e.blocks);
    EXPECT_EQ(info.Blocks[0].color, DefaultColorTable()[0]);
    if (e.blocks == 2) {
      EXPECT_EQ(info.Blocks[0].stitches, 30);
      EXPECT_EQ(info.Blocks[1].color, DefaultColorTable()[1]);
      EXPECT_EQ(info.Blocks[1].stitches, info.StitchCount - 30);
    }
    EXPECT_EQ(Sum(info.Blocks), info.StitchCount);
    EXPECT_EQ(info.ThreadChanges, e.menu_changes) << "the menu keeps its short-tail rule";
  }

  // A design that sews nothing still lists its one thread, with every record.
  Records jumps;
  for (int i = 0; i < 6; ++i) Move(jumps, i % 2 ? 40 : -40, 10, kind::kJump);
  ColorChange(jumps);
  Move(jumps, 30, 30, kind::kJump);
  End(jumps);
  auto nothing = Design(jumps);
  const DesignInfo figures = Figures(*nothing);
  ASSERT_EQ(figures.Blocks.size(), 1u);
  EXPECT_EQ(figures.Blocks[0].stitches, figures.StitchCount);
}

TEST(ThreadSequence, OneBlockPerThreadChangePlusOneWithTheCountsOfEach) {
  Records r;
  Zigzag(r, 20, 50, 5);  // 20 records
  for (int change = 0; change < 5; ++change) {
    ColorChange(r);        // counts in the block it starts
    Zigzag(r, 15, 50, 5);  // 15 records
  }
  End(r);  // counts in the last block
  auto design = Design(r);
  const DesignInfo info = Figures(*design);
  ASSERT_EQ(info.Blocks.size(), 6u);
  EXPECT_EQ(info.ThreadChanges, 6) << "the menu's figure counts the first thread too";
  EXPECT_EQ(info.Blocks[0].stitches, 20);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(info.Blocks[i].stitches, 16);
  EXPECT_EQ(info.Blocks[5].stitches, 17);
  EXPECT_EQ(info.Blocks[5].color, DefaultColorTable()[5]);
  EXPECT_EQ(info.Blocks[5].slot, 6);
}

TEST(ThreadSequence, NamesComeFromTheSlotsAndHostileChangeCountsStayBounded) {
  auto design = Design(ThreeColours());
  design->names[0] = "Rose 1147";
  design->names[2] = "Ivy";
  DesignInfo info;
  ErrorFlag error = 0;
  const std::vector<ThreadBlock> blocks = ReadThreadSequence(*design, info, error);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].name, "Rose 1147");
  EXPECT_EQ(blocks[1].name, "");
  EXPECT_EQ(blocks[2].name, "Ivy");

  // Far more changes than any design has: the list stops growing, the sum holds.
  Records many;
  for (std::size_t i = 0; i < kMaxThreadBlocks + 500; ++i) {
    Move(many, i % 2 ? 3 : -3, 0);
    ColorChange(many);
  }
  End(many);
  auto hostile = Design(many);
  const DesignInfo figures = Figures(*hostile);
  EXPECT_LE(figures.Blocks.size(), kMaxThreadBlocks);
  EXPECT_EQ(Sum(figures.Blocks), figures.StitchCount);
}

RgbaImage View(const StitchDesign& design, const ViewRequest& request) {
  RgbaImage image;
  ErrorFlag error = 0;
  RenderView(design, request, image, error);
  EXPECT_EQ(error, 0);
  return image;
}

ViewRequest WholeView(const StitchDesign& design, int width, int height) {
  ViewRequest request;
  request.width = width;
  request.height = height;
  request.region = WholeDesignRegion(Figures(design));
  return request;
}

TEST(RenderView, EqualsTheThumbnailAtSmallScales) {
  Records flat;  // no extent down: one axis takes the other's scale
  Zigzag(flat, 12, 300, 0);
  End(flat);
  Records big;  // half a metre: the canvas factor is clamped
  Move(big, 5000, 0);
  Zigzag(big, 60, 600, 40);
  End(big);
  for (const Records& records : {ThreeColours(), flat, big}) {
    auto design = Design(records);
    for (int size : {8, 16, 17, 24, 32, 48, 64, 75, 100, 128}) {
      SCOPED_TRACE(size);
      RgbaImage thumbnail;
      DesignInfo info;
      ErrorFlag error = 0;
      CanvasScratch scratch;
      RenderThumbnail(design->stitch_file, design->colors, size, thumbnail, info, error, scratch);
      ASSERT_EQ(error, 0);
      const ViewRequest request = WholeView(*design, thumbnail.width, thumbnail.height);
      const double per_mm = 10.0 * size / std::max(info.Width(), info.Height());
      if (per_mm * request.thread_width_mm > 4.0 / 3.0) continue;  // a large scale for this design
      EXPECT_EQ(View(*design, request).pixels, thumbnail.pixels);
    }
  }
}

// Every pixel within `tolerance` on every channel.
::testing::AssertionResult Near(const RgbaImage& a, const RgbaImage& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (std::abs(a.pixels[i] - b.pixels[i]) > tolerance) {
      const std::size_t pixel = i / 4;
      return ::testing::AssertionFailure() << "pixel " << pixel % a.width << "," << pixel / a.width << " channel "
                                           << i % 4 << ": " << int{a.pixels[i]} << " vs " << int{b.pixels[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

RgbaImage Cut(const RgbaImage& image, int left, int top, int width, int height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  EXPECT_LE(left + width, image.width);
  EXPECT_LE(top + height, image.height);
  for (int y = top; y < top + height; ++y) {
    const auto row = image.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + left) * 4;
    out.pixels.insert(out.pixels.end(), row, row + static_cast<std::ptrdiff_t>(width) * 4);
  }
  return out;
}

TEST(RenderView, AZoomedRegionIsTheSameRegionOfALargerView) {
  auto design = Design(ThreeColours());
  const DesignInfo info = Figures(*design);
  for (double per_unit : {1.0, 2.5, 4.0}) {  // 10, 25 and 40 pixels a millimetre
    SCOPED_TRACE(per_unit);
    // The whole design at exactly `per_unit`: picture and extent in proportion.
    ViewRequest whole;
    whole.width = static_cast<int>(info.Width() * per_unit);
    whole.height = static_cast<int>(info.Height() * per_unit);
    whole.region = WholeDesignRegion(info);
    whole.background = RgbaColor{250, 250, 240, 255};
    const RgbaImage all = View(*design, whole);
    ASSERT_EQ(all.width, whole.width);

    // A window of it, 120 x 90 pixels, around the first stitch, as a region.
    const int left = std::min(static_cast<int>(-info.MinX * per_unit) - 20, all.width - 120);
    const int top = std::min(static_cast<int>(-info.MinY * per_unit) - 60, all.height - 90);
    ASSERT_GE(left, 0);
    ASSERT_GE(top, 0);
    ViewRequest zoomed = whole;
    zoomed.width = 120;
    zoomed.height = 90;
    zoomed.region = ViewRegion{info.MinX + left / per_unit, info.MinY + top / per_unit,
                               info.MinX + (left + 120) / per_unit, info.MinY + (top + 90) / per_unit};
    const RgbaImage part = View(*design, zoomed);
    EXPECT_TRUE(Near(part, Cut(all, left, top, 120, 90), 1));
    // Thread and background both lie there, so the comparison means something.
    int thread = 0;
    for (std::size_t i = 0; i < part.pixels.size(); i += 4) thread += part.pixels[i + 2] == 255;
    EXPECT_GT(thread, 100);
    EXPECT_LT(thread, 120 * 90 - 100);
  }
}

TEST(RenderView, WideThreadsHaveTheirWidthAndAntialiasedEdges) {
  Records r;
  Move(r, 0, 0);
  Move(r, 400, 0);  // a 40 mm horizontal stitch
  Move(r, 0, 10, kind::kJump);
  End(r);
  auto design = Design(r);
  for (double width_mm : {0.4, 1.0}) {
    ViewRequest request;
    request.width = 200;
    request.height = 100;
    request.region = ViewRegion{150, -25, 250, 25};  // 2 pixels a unit: 20 pixels a millimetre
    request.thread_width_mm = width_mm;
    const RgbaImage image = View(*design, request);
    // Down the middle column: the sum of alpha is the width in pixels.
    double coverage = 0;
    bool partial = false;
    for (int y = 0; y < image.height; ++y) {
      const int alpha = image.pixels[(static_cast<std::size_t>(y) * image.width + 100) * 4 + 3];
      coverage += alpha / 255.0;
      partial = partial || (alpha > 0 && alpha < 255);
    }
    EXPECT_NEAR(coverage, width_mm * 20, 0.05) << width_mm;
    EXPECT_TRUE(partial || std::fmod(width_mm * 20, 1.0) == 0) << "antialiased edges";
    // Colour: the first thread, untouched where fully covered.
    const std::uint8_t* centre = image.pixels.data() + (50 * 200 + 100) * 4;
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[3], 255);
  }
}

TEST(RenderView, UptoDrawsTheFirstStitchesOnly) {
  auto design = Design(ThreeColours());
  const DesignInfo info = Figures(*design);
  for (int width : {40, 600}) {  // the thumbnail's drawing and wide threads
    SCOPED_TRACE(width);
    ViewRequest request = WholeView(*design, width, width);
    request.background = RgbaColor{10, 20, 30, 40};
    request.upto = 0;
    const RgbaImage nothing = View(*design, request);
    for (std::size_t i = 0; i < nothing.pixels.size(); i += 4) {
      ASSERT_EQ(nothing.pixels[i + 3], 40);
      ASSERT_EQ(nothing.pixels[i], 10);
    }
    request.upto = kAllStitches;
    const RgbaImage all = View(*design, request);
    request.upto = info.StitchCount;
    EXPECT_EQ(View(*design, request).pixels, all.pixels);
    request.upto = info.StitchCount + 1000;
    EXPECT_EQ(View(*design, request).pixels, all.pixels);
    request.upto = 40;  // the first block only: no green
    const RgbaImage first = View(*design, request);
    EXPECT_NE(first.pixels, nothing.pixels);
    EXPECT_NE(first.pixels, all.pixels);
    bool green = false;
    for (std::size_t i = 0; i < first.pixels.size(); i += 4) green = green || first.pixels[i + 1] > 100;
    EXPECT_FALSE(green);
  }
}

TEST(StitchPlayer, SteppingEqualsDrawingDirectly) {
  auto design = Design(ThreeColours());
  const DesignInfo info = Figures(*design);
  for (const auto& [look, width, only_block] :
       {std::tuple{ViewLook::kFlat, 40, 0}, std::tuple{ViewLook::kFlat, 300, 0},
        std::tuple{ViewLook::kRealistic, 300, 0}, std::tuple{ViewLook::kFlat, 40, 2},
        std::tuple{ViewLook::kRealistic, 300, 2}}) {
    SCOPED_TRACE(width);
    SCOPED_TRACE(only_block);
    ViewRequest request = WholeView(*design, width, width * 3 / 4);
    request.look = look;
    request.only_block = only_block;
    request.region.left += 30;  // part of the design lies outside the picture
    // Transparent, yet with a colour: where nothing is sewn it stays as given.
    request.background = RgbaColor{66, 63, 66, 0};
    ErrorFlag error = 0;
    StitchPlayer player(design, request, error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(player.Valid());
    EXPECT_EQ(player.StitchCount(), info.StitchCount);
    request.upto = 0;
    EXPECT_EQ(player.Image().pixels, View(*design, request).pixels);
    PixelRect changed = player.TakeChanged();
    EXPECT_EQ(changed.right, request.width) << "the first picture is all new";
    std::vector<std::int64_t> stops = {1, 2, 39, 40, 41, 70, 99, info.StitchCount};
    for (std::int64_t n : stops) {
      while (player.Position() < n) ASSERT_TRUE(player.Step());
      request.upto = n;
      const RgbaImage direct = View(*design, request);
      ASSERT_EQ(player.Image().pixels, direct.pixels) << "at " << n;
    }
    EXPECT_FALSE(player.Step());
    EXPECT_EQ(player.Position(), info.StitchCount);
    // What changed lies inside the picture.
    changed = player.TakeChanged();
    EXPECT_FALSE(changed.Empty());
    EXPECT_GE(changed.left, 0);
    EXPECT_LE(changed.right, request.width);
    EXPECT_TRUE(player.TakeChanged().Empty());

    // Backwards, forwards, and beyond either end.
    player.SeekTo(50);
    request.upto = 50;
    EXPECT_EQ(player.Image().pixels, View(*design, request).pixels);
    player.SeekTo(-5);
    EXPECT_EQ(player.Position(), 0);
    player.SeekTo(info.StitchCount + 9);
    EXPECT_EQ(player.Position(), info.StitchCount);
  }
}

// Three blocks: two zigzags side by side, and a long stitch across both.
Records ThreeBlocksOneAcross() {
  Records r;
  Zigzag(r, 20, 100, 5);
  ColorChange(r);
  Move(r, 200, 0, kind::kJump);
  Zigzag(r, 20, 100, -5);
  ColorChange(r);
  Move(r, -250, 50, kind::kJump);
  Move(r, 0, 0);
  Move(r, 300, 0);
  End(r);
  return r;
}

TEST(RenderView, OnlyBlockDrawsItAsSewnAndFadesTheOthers) {
  auto design = Design(ThreeBlocksOneAcross());
  const DesignInfo info = Figures(*design);
  ASSERT_EQ(info.Blocks.size(), 3u);
  for (const auto& [look, width, background] :
       {std::tuple{ViewLook::kFlat, 40, kTransparent}, std::tuple{ViewLook::kFlat, 400, kTransparent},
        std::tuple{ViewLook::kRealistic, 400, kTransparent},
        std::tuple{ViewLook::kRealistic, 400, RgbaColor{200, 190, 170, 255}}}) {
    SCOPED_TRACE(width);
    ViewRequest request = WholeView(*design, width, width);
    request.look = look;
    request.background = background;
    const RgbaImage normal = View(*design, request);
    std::int64_t first = 0;
    for (int block = 1; block <= 3; ++block) {
      SCOPED_TRACE(block);
      const std::int64_t end = first + info.Blocks[static_cast<std::size_t>(block - 1)].stitches;
      request.upto = first;
      const RgbaImage before = View(*design, request);
      request.upto = end;
      const RgbaImage after = View(*design, request);
      request.upto = kAllStitches;
      request.only_block = block;
      const RgbaImage shown = View(*design, request);
      request.only_block = 0;
      first = end;
      // The block alone on top (nothing under it, nothing over it): as sewn.
      // Elsewhere only faded thread: less opaque, or nearer the fabric.
      int alone = 0;
      std::int64_t others_shown = 0;
      std::int64_t others_sewn = 0;
      for (std::size_t i = 0; i < normal.pixels.size(); i += 4) {
        auto pixel = [i](const RgbaImage& image) {
          const std::uint8_t* p = image.pixels.data() + i;
          return RgbaColor{p[0], p[1], p[2], p[3]};
        };
        if (pixel(before) == background && pixel(after) == pixel(normal) && pixel(normal) != background) {
          ++alone;
          ASSERT_EQ(pixel(shown), pixel(normal)) << "pixel " << i / 4;
        } else if (pixel(before) == pixel(after)) {
          // Premultiplied: a faded thread over nothing is less opaque.
          const auto distance = [&](const RgbaColor& c) {
            auto channel = [&](int value, int under) { return std::abs(value * c.alpha - under * background.alpha); };
            return channel(c.red, background.red) + channel(c.green, background.green) +
                   channel(c.blue, background.blue) + 255 * std::abs(c.alpha - background.alpha);
          };
          others_shown += distance(pixel(shown));
          others_sewn += distance(pixel(normal));
        }
      }
      EXPECT_GT(alone, width / 4) << "the block shows alone somewhere";
      ASSERT_GT(others_sewn, 0);
      const double faded = static_cast<double>(others_shown) / static_cast<double>(others_sewn);
      EXPECT_GT(faded, 0.1);
      EXPECT_LT(faded, 0.45);
    }
  }
}

TEST(StitchPlayer, KeepsTheDesignAliveAndIsEmptyWhenRefused) {
  ViewRequest request;
  request.width = 64;
  request.height = 64;
  request.region = ViewRegion{-500, -500, 500, 500};
  ErrorFlag error = 0;
  StitchPlayer player(Design(ThreeColours()), request, error);
  ASSERT_TRUE(player.Valid());
  player.SeekTo(30);
  EXPECT_EQ(player.Position(), 30);

  request.width = 0;
  StitchPlayer refused(Design(ThreeColours()), request, error);
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(refused.Valid());
  EXPECT_FALSE(refused.Step());
  refused.SeekTo(5);
  EXPECT_EQ(refused.Position(), 0);
  EXPECT_TRUE(refused.Image().pixels.empty());
}

TEST(RenderView, RefusesWhatCannotBeDrawnAndLeavesThePicture) {
  auto design = Design(ThreeColours());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ViewRequest good = WholeView(*design, 50, 50);
  std::vector<std::pair<const char*, ViewRequest>> cases;
  auto add = [&](const char* what, auto change) {
    ViewRequest r = good;
    change(r);
    cases.emplace_back(what, r);
  };
  add("no width", [](ViewRequest& r) { r.width = 0; });
  add("too high", [](ViewRequest& r) { r.height = kMaxViewSide + 1; });
  add("not a number", [&](ViewRequest& r) { r.region.left = nan; });
  add("infinite", [&](ViewRequest& r) { r.region.right = inf; });
  add("a point", [](ViewRequest& r) { r.region = ViewRegion{5, 5, 5, 5}; });
  add("upside down", [](ViewRequest& r) { std::swap(r.region.top, r.region.bottom); });
  add("beyond 100 m", [](ViewRequest& r) { r.region.right = 2e6; });
  add("thread too thin", [](ViewRequest& r) { r.thread_width_mm = 0.01; });
  add("thread too thick", [](ViewRequest& r) { r.thread_width_mm = 11; });
  add("negative upto", [](ViewRequest& r) { r.upto = -1; });
  add("negative block", [](ViewRequest& r) { r.only_block = -1; });
  add("beyond the last block", [](ViewRequest& r) { r.only_block = 4; });
  for (const auto& [what, request] : cases) {
    RgbaImage image;
    image.width = 3;
    image.pixels = {1, 2, 3, 4};
    ErrorFlag error = 0;
    RenderView(*design, request, image, error);
    EXPECT_EQ(error, 1) << what;
    EXPECT_EQ(image.width, 3) << what;
    EXPECT_EQ(image.pixels.size(), 4u) << what;
  }
  // The design itself: too short, a single point, beyond a metre.
  Records point;
  Move(point, 0, 0);
  End(point);
  Records wide;
  Move(wide, 10001, 0);
  End(wide);
  StitchDesign short_file;
  short_file.stitch_file.assign(kStitchHeaderSize - 1, 0);
  const auto single_point = Design(point);
  const auto beyond_a_metre = Design(wide);
  for (const StitchDesign* bad : {&short_file, single_point.get(), beyond_a_metre.get()}) {
    RgbaImage image;
    ErrorFlag error = 0;
    RenderView(*bad, good, image, error);
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(image.pixels.empty());
  }
  // A flat design's extent is a region (one axis without extent).
  Records flat;
  Move(flat, 200, 0);
  End(flat);
  auto line = Design(flat);
  EXPECT_EQ(View(*line, WholeView(*line, 100, 20)).width, 100);
}

TEST(RenderView, AMetreWideDesignZoomedToOneStitch) {
  // The view deep inside a large design draws only what it shows: the
  // stitch in the window, nothing of the rest, at the finest scale.
  Records r;
  Zigzag(r, 200, 120, 0);
  Move(r, 9000, 0);
  Zigzag(r, 200, 120, 3);
  End(r);
  auto design = Design(r);
  const DesignInfo info = Figures(*design);
  ASSERT_GT(info.Width(), 9000);
  ViewRequest request;
  request.width = 1000;
  request.height = 800;
  request.region = ViewRegion{4000, -10, 4002, -8};  // asks finer than 40 pixels a millimetre
  const RgbaImage image = View(*design, request);
  EXPECT_EQ(image.width, 1000);
  // The long stitch runs through the centre at y = 0 (9 mm below the region's
  // centre at the finest scale: 0.9 * 40 = 36 rows down).
  const int row = 400 + 36;
  EXPECT_EQ(image.pixels[(static_cast<std::size_t>(row) * 1000 + 500) * 4 + 3], 255);
  EXPECT_EQ(image.pixels[(static_cast<std::size_t>(row - 20) * 1000 + 500) * 4 + 3], 0);
}

// The realistic look. Pictures at 20 pixels a millimetre: a 0.4 mm thread
// is 8 pixels wide.
constexpr double kPerUnit = 2.0;

double Luminance(const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

ThreadColorTable OneThread(Colorref color) {
  ThreadColorTable colors = DefaultColorTable();
  colors[0] = color;
  return colors;
}

// A satin fill of one thread at `degrees`: stitches 6 mm long from side to
// side of a 6 mm wide band, each 0.15 mm on from the last (a stitch and the
// next but one lie 0.3 mm apart, overlapping a little, as sewn), centred on
// the design's origin.
Records Satin(double degrees) {
  const double a = degrees * std::acos(-1.0) / 180.0;
  const double ux = std::cos(a);
  const double uy = std::sin(a);
  Records r;
  int x = 0;
  int y = 0;
  auto to = [&](double fx, double fy, std::uint8_t kind) {
    const int nx = static_cast<int>(std::lround(fx));
    const int ny = static_cast<int>(std::lround(fy));
    Move(r, nx - x, -(ny - y), kind);  // records count Y upwards
    x = nx;
    y = ny;
  };
  constexpr double kHalf = 30;  // units
  to(-kHalf * ux + kHalf * uy, -kHalf * uy - kHalf * ux, kind::kJump);
  for (int i = 0; i <= 40; ++i) {
    const double across = -kHalf + i * 1.5;
    const double side = i % 2 == 0 ? kHalf : -kHalf;
    to(side * ux - across * uy, side * uy + across * ux, kind::kStitch);
  }
  End(r);
  return r;
}

// The view of `design` around the origin at kPerUnit, `side` pixels square.
ViewRequest Around(int side, ViewLook look, RgbaColor background = kTransparent) {
  ViewRequest request;
  request.width = request.height = side;
  const double half = side / kPerUnit / 2;
  request.region = ViewRegion{-half, -half, half, half};
  request.look = look;
  request.background = background;
  return request;
}

// The pixels within `radius` pixels of the picture's centre.
template <typename Visit>
void ForCentre(const RgbaImage& image, double radius, Visit visit) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double dx = x + 0.5 - image.width / 2.0;
      const double dy = y + 0.5 - image.height / 2.0;
      if (dx * dx + dy * dy <= radius * radius) visit(image.pixels.data() + (y * image.width + x) * 4);
    }
  }
}

TEST(RealisticLook, ASatinFillLooksTheSameAtEveryAngleAndNearItsThreadColour) {
  const Colorref thread = MakeColor(190, 120, 60);
  const double thread_luminance = 0.299 * 190 + 0.587 * 120 + 0.114 * 60;
  std::vector<double> means;
  for (const double degrees : {0.0, 45.0, 90.0, 135.0}) {
    SCOPED_TRACE(degrees);
    const auto design = Design(Satin(degrees), OneThread(thread));
    const RgbaImage image = View(*design, Around(160, ViewLook::kRealistic));
    double sum = 0;
    int count = 0;
    ForCentre(image, 40, [&](const std::uint8_t* p) {
      EXPECT_EQ(p[3], 255) << "the fill covers its middle";
      sum += Luminance(p);
      ++count;
    });
    means.push_back(sum / count);
    EXPECT_GE(means.back(), 0.70 * thread_luminance);
    EXPECT_LE(means.back(), 1.10 * thread_luminance);
  }
  EXPECT_LE(*std::max_element(means.begin(), means.end()) - *std::min_element(means.begin(), means.end()), 6.0);
}

TEST(RealisticLook, BlackThreadKeepsItsShapeOnBlack) {
  const auto design = Design(Satin(30), OneThread(MakeColor(0, 0, 0)));
  const RgbaImage image = View(*design, Around(160, ViewLook::kRealistic, RgbaColor{0, 0, 0, 255}));
  int lit = 0;
  int count = 0;
  ForCentre(image, 40, [&](const std::uint8_t* p) {
    lit += Luminance(p) >= 40;
    ++count;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "a grey sheen, no hue";
  });
  EXPECT_GE(lit, 0.15 * count);
}

// The colour at pixel (x, y).
const std::uint8_t* At(const RgbaImage& image, int x, int y) {
  return image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
}

TEST(RealisticLook, OneStitchIsLighterAlongItsMiddleThanAtItsEdgesAndEnds) {
  Records r;
  Move(r, -40, 0, kind::kJump);
  Move(r, 0, 0);  // the needle goes down where the jump ends
  Move(r, 80, 0);  // 8 mm across the middle: 160 pixels from x = 20
  End(r);
  const Colorref thread = MakeColor(40, 160, 90);
  const auto design = Design(r, OneThread(thread));
  const RgbaImage image = View(*design, Around(200, ViewLook::kRealistic));
  const int mid = 100;
  const double middle = Luminance(At(image, mid, mid));
  EXPECT_GT(middle, Luminance(At(image, mid, mid - 3)) + 10) << "edge above";
  EXPECT_GT(middle, Luminance(At(image, mid, mid + 3)) + 10) << "edge below";
  EXPECT_GT(middle, Luminance(At(image, 21, mid)) + 10) << "start";
  EXPECT_GT(middle, Luminance(At(image, 178, mid)) + 10) << "end";
  // Value, not hue: every channel scaled alike (within rounding), or mixed
  // towards white alike.
  for (const int y : {mid - 3, mid, mid + 3}) {
    const std::uint8_t* p = At(image, mid, y);
    const double scale = (p[1] - p[0]) / (160.0 - 40.0);
    EXPECT_NEAR(p[2] - p[0], scale * (90 - 40), 2.0) << y;
  }
  // The flat look of the same stitch: one colour throughout.
  const RgbaImage flat = View(*design, Around(200, ViewLook::kFlat));
  EXPECT_EQ(At(flat, mid, mid)[1], 160);
  EXPECT_EQ(At(flat, 21, mid)[1], 160);
}

// Pixels sewn (alpha at least half) in both over those sewn in either.
double SewnIou(const RgbaImage& a, const RgbaImage& b) {
  int both = 0;
  int either = 0;
  for (std::size_t i = 3; i < a.pixels.size(); i += 4) {
    both += a.pixels[i] >= 128 && b.pixels[i] >= 128;
    either += a.pixels[i] >= 128 || b.pixels[i] >= 128;
  }
  return static_cast<double>(both) / either;
}

TEST(RealisticLook, HasTheFlatSilhouetteAndLeavesTheBackgroundAlone) {
  auto design = Design(ThreeColours());
  for (const double thread_mm : {0.4, 1.5}) {
    SCOPED_TRACE(thread_mm);
    ViewRequest request = WholeView(*design, 500, 400);
    request.thread_width_mm = thread_mm;
    const RgbaImage flat = View(*design, request);
    request.look = ViewLook::kRealistic;
    EXPECT_GE(SewnIou(flat, View(*design, request)), 0.9);
    // Over a colour: where the flat look sews nothing the fabric shows as it is.
    const RgbaColor fabric{30, 60, 90, 255};
    request.background = fabric;
    const RgbaImage over = View(*design, request);
    for (std::size_t i = 0; i < over.pixels.size(); i += 4) {
      if (flat.pixels[i + 3] != 0) continue;
      ASSERT_EQ((RgbaColor{over.pixels[i], over.pixels[i + 1], over.pixels[i + 2], over.pixels[i + 3]}), fabric);
    }
  }
}

TEST(RealisticLook, AStitchInPlaceIsAKnotAndJumpsAreNotDrawn) {
  Records r;
  Move(r, 30, 0, kind::kJump);
  Move(r, 0, 0);  // the needle goes down where the jump ends
  Move(r, 0, 0);  // in place: a knot at (30, 0)
  Move(r, -60, 0, kind::kJump);
  Move(r, 0, 0);
  Move(r, 1, 0);  // shorter than the thread is wide: a knot at (-30, 0)
  End(r);
  const auto design = Design(r, OneThread(MakeColor(200, 30, 30)));
  const RgbaImage flat = View(*design, Around(200, ViewLook::kFlat));
  const RgbaImage real = View(*design, Around(200, ViewLook::kRealistic));
  EXPECT_EQ(At(flat, 160, 100)[3], 0) << "the flat look draws no stitch in place";
  for (const int x : {160, 40}) {
    EXPECT_EQ(At(real, x, 100)[3], 255) << x;
    EXPECT_EQ(At(real, x, 100 + 8)[3], 0) << x << ": a dot of the thread's width";
  }
  EXPECT_EQ(At(real, 100, 100)[3], 0) << "no jump is drawn";
}

TEST(RealisticLook, GoldenPictures) {
  auto design = Design(ThreeColours());
  ViewRequest request = WholeView(*design, 240, 180);
  request.look = ViewLook::kRealistic;
  test::ExpectMatchesGoldenRgba(View(*design, request), "view_realistic_three_colours");
  request.background = RgbaColor{20, 20, 24, 255};
  request.thread_width_mm = 1.2;
  test::ExpectMatchesGoldenRgba(View(*design, request), "view_realistic_wide_on_dark");
}

TEST(FlatLook, WithinOneLevelOfThePlainPerPixelDrawing) {
  Records r = ThreeColours();
  auto design = Design(r);
  for (const auto& [width, thread_mm, background] :
       {std::tuple{300, 0.4, kTransparent}, std::tuple{700, 0.35, RgbaColor{240, 235, 220, 255}},
        std::tuple{500, 2.0, RgbaColor{0, 40, 0, 128}}}) {
    SCOPED_TRACE(width);
    ViewRequest request = WholeView(*design, width, width);
    request.thread_width_mm = thread_mm;
    request.background = background;
    RgbaImage reference;
    ASSERT_TRUE(test::ReferenceView(*design, request, reference));
    EXPECT_TRUE(Near(View(*design, request), reference, 1));
  }
}

}  // namespace
}  // namespace fenwix
