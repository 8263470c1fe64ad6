// Real .pcs, .pcm, .shv and .bro designs from the corpus (FENWIX_CORPUS).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/fixtures.h"

namespace fenwix {
namespace {

// The inclusive upper bound on both width and height in the first test, so any figure past one
// metre fails it.
constexpr std::int32_t kMaxSpan = 10000;     // one metre, in 0.1 mm
// The bound is inclusive on the absolute difference: widths of 1203 and 1200 differ by 3 and pass,
// while 1204 and 1200 fail.
constexpr std::int32_t kSizeTolerance = 3;   // 0.3 mm: the formats round positions differently

// Only the design info of a preview is kept; the bitmap is a local that is thrown away. Success
// comes back through `ok`, and callers must check it before trusting the returned info, since it
// is returned even when the preview failed.
DesignInfo PreviewInfo(const std::filesystem::path& design, bool& ok) {
  Surface bitmap;
  const PreviewResult result = PreviewDesign(design, PreviewParams{}, bitmap);
  ok = result.ok;
  // EXPECT rather than ASSERT, so one failed design is reported with its path and reason while the
  // loop goes on to the rest.
  EXPECT_TRUE(result.ok) << design << ": " << result.failure;
  return result.output.info;
}

TEST(PfaffCorpus, EveryDesignPreviewsWithSaneFigures) {
  const std::vector<std::filesystem::path> files = test::CorpusFiles({".pcs", ".pcm", ".shv", ".bro"});
  // An empty list skips the test instead of passing it, so a run without the corpus does not look
  // like a pass.
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS is not set or holds no such design";
  for (const std::filesystem::path& file : files) {
    bool ok = false;
    const DesignInfo info = PreviewInfo(file, ok);
    // The failure was already reported inside PreviewInfo; going on would only add bound failures
    // on meaningless figures.
    if (!ok) continue;
    // Width and height must each be at least 1 and at most kMaxSpan, and at least one stitch must
    // be counted.
    EXPECT_GT(info.Width(), 0) << file;
    EXPECT_LE(info.Width(), kMaxSpan) << file;
    EXPECT_GT(info.Height(), 0) << file;
    EXPECT_LE(info.Height(), kMaxSpan) << file;
    EXPECT_GT(info.StitchCount, 0) << file;
  }
}

// The same design saved by the same program as .dst, whose converter is
// independent of these. The closing record at the hoop corner of some .pcs
// and .pcm files would stretch them to the corner if it were kept.
TEST(PfaffCorpus, SizesAgreeWithTheSameDesignInTajimaFormat) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  struct Pair {
    const char* folder;
    const char* design;
    const char* reference;
  };
  constexpr const char* kSamples = "EmbroidePy__samples";
  constexpr const char* kGeometric = "Embroidermodder__Embroidermodder/docs/samples/geometric_objects";
  const Pair pairs[] = {
      {kSamples, "scene-me.pcs", "scene-me.dst"},
      {kSamples, "scene-me.pcm", "scene-me.dst"},
      {kSamples, "scene-me.shv", "scene-me.dst"},
      {kSamples, "spiralbox-me.pcs", "spiralbox-me.dst"},
      {kSamples, "spiralbox-me.pcm", "spiralbox-me.dst"},
      {kSamples, "spiralbox-me.shv", "spiralbox-me.dst"},
      {kSamples, "random2-me.pcs", "random2-me.dst"},
      {kSamples, "scene-premier.pcs", "scene-premier.dst"},
      {kSamples, "random1-premier.pcs", "random1-premier.dst"},
      {kSamples, "scene-wilcom.SHV", "scene-wilcom.DST"},
      {kSamples, "random3-wilcom.SHV", "random3-wilcom.DST"},
      {kSamples, "scene-wilcom.BRO", "scene-wilcom.DST"},
      {kSamples, "random1-wilcom-a.BRO", "random1-wilcom.DST"},
      {kGeometric, "geometric_objects.pcs", "geometric_objects.dst"},
      {kGeometric, "geometric_objects.pcm", "geometric_objects.dst"},
      {kGeometric, "geometric_objects.shv", "geometric_objects.dst"},
      {kGeometric, "geometric_objects.bro", "geometric_objects.dst"},
  };
  int compared = 0;
  for (const Pair& pair : pairs) {
    const std::filesystem::path design = *corpus / pair.folder / pair.design;
    const std::filesystem::path reference = *corpus / pair.folder / pair.reference;
    // Pairs whose files are absent are passed over silently, and the count checked at the end
    // keeps the test from passing on an empty corpus.
    if (!std::filesystem::exists(design) || !std::filesystem::exists(reference)) continue;
    bool design_ok = false;
    bool reference_ok = false;
    const DesignInfo a = PreviewInfo(design, design_ok);
    const DesignInfo b = PreviewInfo(reference, reference_ok);
    // A failed preview of either file was already reported by PreviewInfo, so the pair is dropped
    // rather than compared on bad figures.
    if (!design_ok || !reference_ok) continue;
    EXPECT_LE(std::abs(a.Width() - b.Width()), kSizeTolerance) << design << " " << a.Width() << " " << b.Width();
    EXPECT_LE(std::abs(a.Height() - b.Height()), kSizeTolerance) << design << " " << a.Height() << " " << b.Height();
    // Counts only pairs that reached the size checks.
    ++compared;
  }
  // Demands at least three compared pairs, so a corpus missing most of these samples cannot pass
  // by skipping them all.
  EXPECT_GE(compared, 3) << "too few designs found to compare";
}

}  // namespace
}  // namespace fenwix
