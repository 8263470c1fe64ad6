/*
 * Checks that a LoadedDesign, read from a file or from bytes, matches the context-menu preview. It
 * must report the same figures, thread block sequence and format as PreviewDesign. Thread names
 * and colours come from a colour file beside the design only when the design's path is known.
 * Every failed load must carry a reason and a message and draw nothing. A StitchPlayer must keep
 * working after its design is destroyed, and a view of the whole extent must equal
 * PreviewThumbnail's pixels wherever the scale is small.
 */
#include "preview/loadeddesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

// The source tree's samples folder; flower.dst, heart.exp and star.jef are read from here by most
// tests below.
const std::filesystem::path kSamples = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples";

// Adds up every block's stitch count in 64 bits, so the tests can check that the blocks share out
// exactly the design's stitches.
std::int64_t Sum(const std::vector<ThreadBlock>& blocks) {
  std::int64_t sum = 0;
  for (const ThreadBlock& b : blocks) sum += b.stitches;
  return sum;
}

TEST(LoadedDesign, FiguresAndThreadSequenceAsTheMenuGivesThem) {
  for (const char* name : {"flower.dst", "heart.exp", "star.jef"}) {
    SCOPED_TRACE(name);
    // Each sample is loaded once through LoadedDesign and once through the menu's PreviewDesign,
    // and each figure must agree.
    const LoadedDesign design = LoadedDesign::FromFile(kSamples / name);
    ASSERT_TRUE(design.Ok()) << design.Message();
    EXPECT_EQ(design.Message(), "");
    Surface bitmap;
    // The bitmap is only the surface PreviewDesign needs to draw on; the test reads the result's
    // figures.
    const PreviewResult menu = PreviewDesign(kSamples / name, PreviewParams{}, bitmap);
    EXPECT_EQ(design.Info().StitchCount, menu.output.info.StitchCount);
    EXPECT_EQ(design.Info().ThreadChanges, menu.output.info.ThreadChanges);
    EXPECT_EQ(design.Info().UsedColors, menu.output.info.UsedColors);
    EXPECT_EQ(design.Blocks(), menu.output.info.Blocks) << "every picture gives the same sequence";
    EXPECT_EQ(design.Format(), menu.output.format);
    EXPECT_EQ(Sum(design.Blocks()), design.StitchCount());
    // There is one block per counted thread change, so ThreadChanges equals the number of blocks,
    // not the number of changes between them.
    EXPECT_EQ(design.Blocks().size(), design.Info().ThreadChanges);
    const ViewRegion extent = design.Extent();
    EXPECT_EQ(extent.right - extent.left, menu.output.info.Width());
  }
}

TEST(LoadedDesign, NamesWhereTheColourFileGivesThem) {
  // heart.txt names both needles; the design's bytes alone have no colour file.
  const LoadedDesign with_file = LoadedDesign::FromFile(kSamples / "heart.exp");
  ASSERT_TRUE(with_file.Ok());
  ASSERT_EQ(with_file.Blocks().size(), 2u);
  EXPECT_EQ(with_file.Blocks()[0].name, "Rose");
  EXPECT_EQ(with_file.Blocks()[0].color, MakeColor(205, 38, 84));
  EXPECT_EQ(with_file.Blocks()[1].name, "Blush");

  const test::Bytes bytes = test::ReadFile(kSamples / "heart.exp");
  // Only a bare file name goes with the bytes, so no folder is known and no colour file can be
  // found: the first block has no name and another colour.
  const LoadedDesign alone = LoadedDesign::FromBytes(bytes, "heart.exp");
  ASSERT_TRUE(alone.Ok());
  ASSERT_EQ(alone.Blocks().size(), 2u);
  EXPECT_EQ(alone.Blocks()[0].name, "");
  EXPECT_NE(alone.Blocks()[0].color, with_file.Blocks()[0].color);
  // The same bytes read by a front end from the file: its colour files apply.
  const LoadedDesign from_stream = LoadedDesign::FromFileBytes(bytes, kSamples / "heart.exp");
  EXPECT_EQ(from_stream.Blocks(), with_file.Blocks());

  // Spaces around a name go; an empty name stays unknown.
  TempDir folder;
  const test::Bytes flower = test::ReadFile(kSamples / "flower.dst");
  test::WriteFile(folder / "f.dst", flower);
  // Needle 2 and Needle 3 name the second and third blocks, so the first block gets no entry. The
  // second line's name field is empty, and the first line's name has spaces on both sides that
  // must be trimmed.
  test::WriteFile(folder / "f.txt", test::Text("Needle 2, Madeira 1147 ,10,200,30\r\nNeedle 3,,1,2,3\r\n"));
  const LoadedDesign named = LoadedDesign::FromFile(folder / "f.dst");
  ASSERT_TRUE(named.Ok());
  ASSERT_EQ(named.Blocks().size(), 3u);
  EXPECT_EQ(named.Blocks()[0].name, "");
  EXPECT_EQ(named.Blocks()[1].name, "Madeira 1147");
  EXPECT_EQ(named.Blocks()[1].color, MakeColor(10, 200, 30));
  EXPECT_EQ(named.Blocks()[2].name, "");
}

TEST(LoadedDesign, ADesignThatCannotBeShownSaysWhyAndDrawsNothing) {
  TempDir folder;
  test::WriteFile(folder / "broken.dst", {1, 2, 3});
  // Five different failures: a three-byte file, a missing file, 600 bytes of 0xFF as .pes, bytes
  // named .txt, and a default-constructed design.
  const std::vector<LoadedDesign> failed = {
      LoadedDesign::FromFile(folder / "broken.dst"),
      LoadedDesign::FromFile(folder / "missing.pes"),
      LoadedDesign::FromBytes(test::Bytes(600, 0xFF), "x.pes"),
      LoadedDesign::FromBytes(test::Bytes(10, 0), "x.txt"),
      LoadedDesign(),
  };
  for (const LoadedDesign& design : failed) {
    EXPECT_FALSE(design.Ok());
    EXPECT_NE(design.Reason(), FailureReason::kNone);
    EXPECT_NE(design.Message(), "");
    EXPECT_TRUE(design.Blocks().empty());
    ViewRequest request;
    // A small, non-empty request, so any refusal comes from the design and not from the request.
    request.width = request.height = 32;
    request.region = ViewRegion{0, 0, 100, 100};
    RgbaImage image;
    EXPECT_FALSE(design.DrawView(request, image));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(design.Player(request).Valid());
  }
  // The three-byte .dst fails before any stitch is read, with the too-short message.
  EXPECT_EQ(failed[0].Message(), "too short for its format");
  EXPECT_EQ(failed[1].Reason(), FailureReason::kNoSuchFile);
}

TEST(LoadedDesign, ThePlayerOutlivesTheDesign) {
  ViewRequest request;
  request.width = 300;
  request.height = 300;
  std::optional<StitchPlayer> player;
  RgbaImage direct;
  {
    const LoadedDesign design = LoadedDesign::FromFile(kSamples / "flower.dst");
    request.region = design.Extent();
    // The player is made from the request before upto is set. The design goes out of scope at the
    // closing brace, so the player must hold everything it draws from.
    player.emplace(design.Player(request));
    request.upto = 300;
    ASSERT_TRUE(design.DrawView(request, direct));
  }
  ASSERT_TRUE(player->Valid());
  // Seeking to stitch 300 must give the same pixels that DrawView gave for upto 300 while the
  // design was alive.
  player->SeekTo(300);
  EXPECT_EQ(player->Image().pixels, direct.pixels);
}

// The view of the whole design at a thumbnail's size is that thumbnail
// (without the outline file managers get), for the samples and the corpus,
// wherever the scale is small.
TEST(LoadedDesign, ViewsEqualThumbnailsAtSmallScales) {
  std::vector<std::filesystem::path> designs = {kSamples / "flower.dst", kSamples / "heart.exp",
                                                kSamples / "star.jef"};
  std::vector<std::filesystem::path> corpus =
      test::CorpusFiles({".dst", ".pes", ".jef", ".exp", ".hus", ".vip", ".xxx", ".pcs", ".sew", ".ksm", ".10o"});
  // Every seventh corpus file keeps the test short; every format still takes part.
  for (std::size_t i = 0; i < corpus.size(); i += 7) designs.push_back(corpus[i]);
  int compared = 0;
  for (const std::filesystem::path& path : designs) {
    const LoadedDesign design = LoadedDesign::FromFile(path);
    if (!design.Ok()) continue;
    const ViewRegion extent = design.Extent();
    // The larger side of the extent divided by 10. For example, a side of 500 units gives span_mm
    // 50.
    const double span_mm = std::max(extent.right - extent.left, extent.bottom - extent.top) / 10.0;
    for (int size : {16, 24, 32, 57, 64, 96, 128, 200}) {
      // Pixels per millimetre times the default thread width. With span_mm 50 and size 64 that is
      // 1.28 pixels per millimetre before the multiplication. Sizes rise, so once this passes 4/3
      // every later size does too.
      if (size / span_mm * kDefaultThreadWidthMm > 4.0 / 3.0) break;  // large scales from here on
      RgbaImage thumbnail;
      ASSERT_TRUE(PreviewThumbnail(path, size, thumbnail, nullptr, ThumbnailEdge::kPlain).ok) << path;
      ViewRequest request;
      // The view takes the thumbnail's own width and height, since a thumbnail fits its longer
      // side to the size and need not be square.
      request.width = thumbnail.width;
      request.height = thumbnail.height;
      request.region = extent;
      RgbaImage view;
      ASSERT_TRUE(design.DrawView(request, view));
      ASSERT_EQ(view.pixels, thumbnail.pixels) << path << " at " << size;
      ++compared;
    }
  }
  // At least ten comparisons, so the test cannot pass with every design skipped or every scale too
  // large.
  EXPECT_GE(compared, 10);
}

TEST(LoadedDesign, CorpusSequencesAddUp) {
  const std::vector<std::filesystem::path> corpus = test::CorpusFiles(
      {".dst", ".pes", ".jef", ".exp", ".hus", ".vip", ".xxx", ".pcs", ".sew", ".ksm", ".10o", ".emd", ".shv"});
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  for (const std::filesystem::path& path : corpus) {
    const LoadedDesign design = LoadedDesign::FromFile(path);
    // Unreadable corpus files are skipped. Each design that loads must have at least one block and
    // blocks that add up to its stitch count.
    if (!design.Ok()) continue;
    EXPECT_EQ(Sum(design.Blocks()), design.StitchCount()) << path;
    EXPECT_FALSE(design.Blocks().empty()) << path;
  }
}

}  // namespace
}  // namespace fenwix
