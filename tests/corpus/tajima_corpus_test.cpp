// Every Tajima-family design of the corpus previews with sane figures.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

TEST(TajimaCorpus, EveryDesignPreviews) {
  // The same four extensions are listed in the next test, which groups files by name.
  const auto files = test::CorpusFiles({".dst", ".tap", ".exy", ".t01"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  for (const auto& file : files) {
    Surface bitmap;
    const PreviewResult r = PreviewDesign(file, PreviewParams{}, bitmap);
    // ASSERT stops the whole test at the first failed design.
    ASSERT_TRUE(r.ok) << file << " " << r.failure;
    const DesignInfo& info = r.output.info;
    EXPECT_GT(info.Width(), 0) << file;
    EXPECT_GT(info.Height(), 0) << file;
    EXPECT_LE(info.Width(), 10000) << file;
    EXPECT_LE(info.Height(), 10000) << file;
    EXPECT_GT(info.StitchCount, 0) << file;
    // At the default parameters, every preview bitmap is pinned at 202 by 102, whatever the size
    // of the design.
    EXPECT_EQ(bitmap.Width(), 202) << file;
    EXPECT_EQ(bitmap.Height(), 102) << file;
  }
}

TEST(TajimaCorpus, TheSameDesignInEveryVariantHasTheSameSize) {
  // Designs saved as .dst, .tap, .exy and .t01 by the same program.
  const auto files = test::CorpusFiles({".dst", ".tap", ".exy", ".t01"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  // Keyed on folder plus file name without extension, so "x.dst" and "x.tap" in one folder land in
  // one group.
  std::map<std::filesystem::path, std::vector<DesignInfo>> by_stem;
  for (const auto& file : files) {
    Surface bitmap;
    const PreviewResult r = PreviewDesign(file, PreviewParams{}, bitmap);
    // Failed previews are dropped here because the test above reports them.
    if (r.ok) by_stem[file.parent_path() / file.stem()].push_back(r.output.info);
  }
  int compared = 0;
  for (const auto& [stem, infos] : by_stem) {
    for (const DesignInfo& info : infos) {
      // Each variant is compared with the first one collected for its group, within 3 on each
      // side.
      EXPECT_NEAR(info.Width(), infos.front().Width(), 3) << stem;
      EXPECT_NEAR(info.Height(), infos.front().Height(), 3) << stem;
    }
    // The bool adds 1 only for groups of two or more files, since a single file only meets itself.
    compared += infos.size() > 1;
  }
  EXPECT_GE(compared, 3);
}

}  // namespace
}  // namespace fenwix
