// The industrial machines' formats on real designs: every design previews
// with sane figures, and the same design saved in several formats has the
// same size as its .tap or .dst.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "preview/dispatch.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

constexpr std::int32_t kMaxSpan = 10000;
// Within a few tenths of a millimetre: the formats round moves differently.
constexpr std::int32_t kSizeTolerance = 3;

const std::initializer_list<std::string> kIndustrialExtensions = {".dsb", ".uxy", ".t03", ".dsz", ".fxy",
                                                                  ".t04", ".t05", ".ksm", ".10o"};

PreviewResult Preview(const std::filesystem::path& design) {
  Surface bitmap;
  return PreviewDesign(design, PreviewParams{}, bitmap);
}

void ExpectSaneFigures(const std::filesystem::path& design, const PreviewResult& result) {
  ASSERT_TRUE(result.ok) << design << ": " << result.failure;
  const DesignInfo& info = result.output.info;
  EXPECT_GT(info.Width(), 0) << design;
  EXPECT_LE(info.Width(), kMaxSpan) << design;
  EXPECT_GT(info.Height(), 0) << design;
  EXPECT_LE(info.Height(), kMaxSpan) << design;
  EXPECT_GT(info.StitchCount, 0) << design;
}

TEST(IndustrialCorpus, EveryDesignPreviews) {
  const std::vector<std::filesystem::path> designs = test::CorpusFiles(kIndustrialExtensions);
  if (designs.empty()) GTEST_SKIP() << "FENWIX_CORPUS unset or without these formats";
  for (const std::filesystem::path& design : designs) ExpectSaneFigures(design, Preview(design));
}

// A Barudan .dat holds exactly the records of the .dsb of the same design
// after its 512-byte header; a .dat beside a .dsb that differs is another
// machine's file.
std::optional<bool> IsBarudanDat(const std::filesystem::path& dat) {
  for (const char* extension : {".dsb", ".DSB"}) {
    std::filesystem::path dsb = dat;
    dsb.replace_extension(extension);
    if (!std::filesystem::exists(dsb)) continue;
    const test::Bytes barudan = test::ReadFile(dsb);
    if (barudan.size() < 512) return false;
    return test::Bytes(barudan.begin() + 512, barudan.end()) == test::ReadFile(dat);
  }
  return std::nullopt;
}

TEST(IndustrialCorpus, DatFilesAreBarudanDesignsOrRefused) {
  const std::vector<std::filesystem::path> dats = test::CorpusFiles({".dat"});
  if (dats.empty()) GTEST_SKIP() << "FENWIX_CORPUS unset or without .dat files";
  int barudan = 0;
  int foreign = 0;
  for (const std::filesystem::path& dat : dats) {
    const PreviewResult result = Preview(dat);
    const std::optional<bool> known = IsBarudanDat(dat);
    if (!known) continue;  // no twin to tell: it only has to survive
    if (*known) {
      ++barudan;
      ExpectSaneFigures(dat, result);
    } else {
      ++foreign;
      EXPECT_FALSE(result.ok) << dat << " is not a Barudan design";
    }
  }
  EXPECT_GT(barudan + foreign, 0) << "no .dat with a .dsb twin in the corpus";
}

// Designs by folder and name without extension, e.g. "folder/scene-wilcom".
std::map<std::filesystem::path, std::vector<std::filesystem::path>> DesignsByName(
    std::initializer_list<std::string> extensions) {
  std::map<std::filesystem::path, std::vector<std::filesystem::path>> groups;
  for (const std::filesystem::path& file : test::CorpusFiles(extensions)) {
    groups[file.parent_path() / file.stem()].push_back(file);
  }
  return groups;
}

TEST(IndustrialCorpus, SizesAgreeWithTheSameDesignAsTapOrDst) {
  if (!test::CorpusFolder()) GTEST_SKIP() << "FENWIX_CORPUS unset";
  const auto industrial = DesignsByName(kIndustrialExtensions);
  const auto references = DesignsByName({".tap", ".dst"});
  int compared = 0;
  for (const auto& [name, designs] : industrial) {
    const auto reference = references.find(name);
    if (designs.size() < 2 || reference == references.end()) continue;
    const PreviewResult expected = Preview(reference->second.front());
    ASSERT_TRUE(expected.ok) << reference->second.front();
    ++compared;
    for (const std::filesystem::path& design : designs) {
      const PreviewResult result = Preview(design);
      ASSERT_TRUE(result.ok) << design;
      EXPECT_NEAR(result.output.info.Width(), expected.output.info.Width(), kSizeTolerance) << design;
      EXPECT_NEAR(result.output.info.Height(), expected.output.info.Height(), kSizeTolerance) << design;
    }
  }
  EXPECT_GE(compared, 3) << "fewer than three designs found in several of these formats and as .tap or .dst";
}

TEST(IndustrialCorpus, MixedColourChangesCountLikeTheTap) {
  // These mix numbered and plain colour changes: they are counted in plain
  // mode, as the .tap of the same design is.
  const char* const mixed[] = {"Cake 3.ksm", "Cake 3.dsz", "spiralbox-me.dsz"};
  int compared = 0;
  for (const std::filesystem::path& design : test::CorpusFiles({".ksm", ".dsz"})) {
    if (std::find(std::begin(mixed), std::end(mixed), design.filename().string()) == std::end(mixed)) continue;
    std::filesystem::path tap = design;
    tap.replace_extension(".tap");
    if (!std::filesystem::exists(tap)) continue;
    const PreviewResult result = Preview(design);
    const PreviewResult expected = Preview(tap);
    ASSERT_TRUE(result.ok && expected.ok) << design;
    EXPECT_EQ(result.output.info.ThreadChanges, expected.output.info.ThreadChanges) << design;
    EXPECT_EQ(result.output.info.DistinctColors, expected.output.info.DistinctColors) << design;
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "none of the mixed designs in FENWIX_CORPUS";
}

}  // namespace
}  // namespace fenwix
