// Real Brother designs from other people (FENWIX_CORPUS): every one previews,
// the same design in its three file kinds gives the same figures, and the
// sewing segments of a .pes describe the same design as its PEC block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/converters.h"
#include "formats/pessegments.h"
#include "preview/preview.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

struct Extent {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

Extent ExtentOf(const std::vector<StitchRecord>& records) {
  std::int32_t x = 0, y = 0, min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const StitchRecord& r : records) {
    x += r.Dx();
    y += r.Dy();
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  return {max_x - min_x, max_y - min_y};
}

TEST(BrotherCorpus, EveryDesignPreviewsWithSaneFigures) {
  const std::vector<std::filesystem::path> files = test::CorpusFiles({".pes", ".pec", ".phc"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS holds no Brother designs";
  for (const std::filesystem::path& file : files) {
    Surface bitmap;
    const PreviewResult result = PreviewDesign(file, PreviewParams{}, bitmap);
    ASSERT_TRUE(result.ok) << file << ": " << result.failure;
    const DesignInfo& info = result.output.info;
    EXPECT_GT(info.Width(), 0) << file;
    EXPECT_LE(info.Width(), 10000) << file;
    EXPECT_GT(info.Height(), 0) << file;
    EXPECT_LE(info.Height(), 10000) << file;
    EXPECT_GT(info.StitchCount, 0) << file;
  }
}

TEST(BrotherCorpus, TheSameDesignGivesTheSameFiguresInEveryFileKind) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  // Files of one design written by the same software. (The .pes of
  // geometric_objects comes from other software and starts with one more
  // zero-length stitch, so only its size would match.)
  const std::vector<std::vector<std::string>> designs = {
      {"JulieStenning__Rust-Embroidery-Catalogue/tests/Test Designs/Cake 3.pes",
       "JulieStenning__Rust-Embroidery-Catalogue/tests/testdata/Cake 3.pec",
       "JulieStenning__Rust-Embroidery-Catalogue/tests/testdata/Cake 3.phc"},
      {"Embroidermodder__Embroidermodder/docs/samples/geometric_objects/geometric_objects.pec",
       "Embroidermodder__Embroidermodder/docs/samples/geometric_objects/geometric_objects.phc"},
      {"EmbroidePy__samples/spiralbox.pes", "EmbroidePy__samples/spiralbox.pec"},
      {"EmbroidePy__samples/random1.pes", "EmbroidePy__samples/random1.pec"},
      {"EmbroidePy__samples/scene-me.pes", "EmbroidePy__samples/scene-me.pec"},
  };
  int compared = 0;
  for (const std::vector<std::string>& design : designs) {
    std::vector<DesignInfo> infos;
    for (const std::string& name : design) {
      const std::filesystem::path file = *corpus / name;
      if (!std::filesystem::exists(file)) continue;
      Surface bitmap;
      const PreviewResult result = PreviewDesign(file, PreviewParams{}, bitmap);
      ASSERT_TRUE(result.ok) << file << ": " << result.failure;
      infos.push_back(result.output.info);
    }
    if (infos.size() < 2) continue;
    ++compared;
    for (const DesignInfo& info : infos) {
      EXPECT_EQ(info.Width(), infos[0].Width()) << design[0];
      EXPECT_EQ(info.Height(), infos[0].Height()) << design[0];
      EXPECT_EQ(info.StitchCount, infos[0].StitchCount) << design[0];
      EXPECT_EQ(info.ThreadChanges, infos[0].ThreadChanges) << design[0];
    }
  }
  EXPECT_GE(compared, 3) << "too few designs of the corpus in more than one file kind";
}

// The fallback reader on real files of every version: on designs written by
// the format's own software, whose objects each hold several segments, the
// sewing segments give the size and the colour blocks of the PEC block.
// (Designs made of one-point segments lose those points: the first point of a
// stitch segment is where the needle arrives, and it is passed over.)
TEST(BrotherCorpus, SewingSegmentsDescribeTheDesignOfThePecBlock) {
  const std::vector<std::filesystem::path> files = test::CorpusFiles({".pes"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS holds no .pes designs";
  auto segments = [](DesignFile& design, WorkFile& output, std::uint8_t,
                     WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
    ConvertPesSegments(design, output, work, codes, error);
  };
  constexpr std::array<std::string_view, 4> kComplete = {"random1-brother-", "random3-brother-", "scene-brother-",
                                                         "spiralbox-brother-"};
  int compared = 0;
  for (const std::filesystem::path& file : files) {
    const test::Bytes bytes = test::ReadFile(file);
    // Every file is read without harm, whatever its version.
    const test::Conversion seg = test::RunConverter(segments, 0, "d.pes", bytes);
    const std::string name = file.filename().string();
    if (std::none_of(kComplete.begin(), kComplete.end(), [&](std::string_view p) { return name.starts_with(p); })) {
      continue;
    }
    const test::Conversion pec = test::RunConverter(ConvertBrother, 12, "d.pes", bytes);
    ASSERT_EQ(pec.error, 0) << file;
    ASSERT_EQ(seg.error, 0) << file;
    const Extent a = ExtentOf(pec.records);
    const Extent b = ExtentOf(seg.records);
    EXPECT_EQ(b.width, a.width) << file;
    EXPECT_EQ(b.height, a.height) << file;
    // From version 0050 on the colour indices number the file's own thread
    // list, not the PEC palette: only their count matches.
    EXPECT_EQ(seg.codes.size(), pec.codes.size()) << file;
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

// One real multi-colour .pes drawn as the menu shows it, with the PEC
// palette's colours.
TEST(BrotherCorpus, MultiColourPesMatchesItsGoldenPicture) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  const std::filesystem::path file = *corpus / "GuillaumeMMM__tsembroidery/tests/flowers.pes";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not in the corpus";
  Surface bitmap;
  const PreviewResult result = PreviewDesign(file, PreviewParams{}, bitmap);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.output.color_source, ColorSource::kDesign);
  EXPECT_EQ(result.output.info.ThreadChanges, 13);
  test::ExpectMatchesGolden(bitmap, "pes_flowers");
}

}  // namespace
}  // namespace fenwix
