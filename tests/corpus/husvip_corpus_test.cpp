/*
 * Previews every real .hus and .vip design under FENWIX_CORPUS and checks that its figures are
 * plausible. SCOPED_TRACE tags each failure with its file.
 */
#include <gtest/gtest.h>

#include "preview/preview.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

// Every real .hus and .vip previews, with figures a real design can have.
TEST(HusVipCorpus, EveryDesignPreviews) {
  const std::vector<std::filesystem::path> files = test::CorpusFiles({".hus", ".vip"});
  if (!test::CorpusFolder()) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  // The test is skipped only when the corpus is unset. A set corpus without these designs fails
  // here.
  ASSERT_FALSE(files.empty());
  int previewed = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    Surface bitmap;
    const PreviewResult result = PreviewDesign(file, PreviewParams{}, bitmap);
    ASSERT_TRUE(result.ok) << result.failure;
    const DesignInfo& info = result.output.info;
    EXPECT_GT(info.Width(), 0);
    EXPECT_LE(info.Width(), kMaxCoordinate);
    EXPECT_GT(info.Height(), 0);
    EXPECT_LE(info.Height(), kMaxCoordinate);
    EXPECT_GT(info.StitchCount, 0);
    ++previewed;
  }
  std::printf("previewed %d .hus and .vip designs\n", previewed);
}

}  // namespace
}  // namespace fenwix
