// Every design of the two-byte step formats in the corpus previews with sane
// figures, and designs saved by one program in several formats (among them
// .dst, whose converter is known good) come out the same size.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

std::optional<DesignInfo> Preview(const std::filesystem::path& file, std::string& failure) {
  Surface bitmap;
  const PreviewResult r = PreviewDesign(file, PreviewParams{}, bitmap);
  if (!r.ok) {
    failure = r.failure;
    return std::nullopt;
  }
  return r.output.info;
}

TEST(StepFormatsCorpus, EveryDesignPreviews) {
  const auto files = test::CorpusFiles({".sew", ".jef", ".emd", ".exp", ".stx", ".xxx"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  for (const auto& file : files) {
    std::string failure;
    const std::optional<DesignInfo> info = Preview(file, failure);
    ASSERT_TRUE(info.has_value()) << file << " " << failure;
    EXPECT_GT(info->Width(), 0) << file;
    EXPECT_GT(info->Height(), 0) << file;
    EXPECT_LE(info->Width(), 10000) << file;
    EXPECT_LE(info->Height(), 10000) << file;
    EXPECT_GT(info->StitchCount, 0) << file;
  }
}

TEST(StepFormatsCorpus, SizesAgreeWithTheTajimaCopy) {
  if (!test::CorpusFolder()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  const std::filesystem::path corpus = *test::CorpusFolder();
  struct Set {
    std::string reference;  // a .dst of the design
    std::vector<std::string> copies;
  };
  const std::string samples = "EmbroidePy__samples/";
  const std::string geometric = "Embroidermodder__Embroidermodder/docs/samples/geometric_objects/geometric_objects";
  const std::string cake = "JulieStenning__Rust-Embroidery-Catalogue/tests/";
  const Set sets[] = {
      {samples + "random1-wilcom.DST",
       {samples + "random1-wilcom.EMD", samples + "random1-wilcom.SEW", samples + "random1-wilcom.STX",
        samples + "random1-wilcom-c.XXX", samples + "random1-wilcom-bernina.EXP"}},
      {samples + "scene-me.dst",
       {samples + "scene-me.exp", samples + "scene-me.jef", samples + "scene-me.sew", samples + "scene-me-c.xxx",
        samples + "scene-me-s.xxx"}},
      {samples + "spiralbox-premier.dst",
       {samples + "spiralbox-premier.exp", samples + "spiralbox-premier.jef", samples + "spiralbox-premier.xxx"}},
      {geometric + ".dst",
       {geometric + ".emd", geometric + ".exp", geometric + ".jef", geometric + ".sew", geometric + ".stx",
        geometric + ".xxx"}},
      {cake + "Test Designs/Cake 3.dst",
       {cake + "Test Designs/Cake 3.exp", cake + "Test Designs/Cake 3 - Food.jef", cake + "testdata/Cake 3.emd",
        cake + "testdata/Cake 3.stx", cake + "testdata/Cake 3.xxx"}},
  };
  // A few tenths of a millimetre: writers round the design's points differently.
  constexpr int kTolerance = 3;
  int compared = 0;
  for (const Set& set : sets) {
    if (!std::filesystem::exists(corpus / set.reference)) continue;
    std::string failure;
    const std::optional<DesignInfo> reference = Preview(corpus / set.reference, failure);
    ASSERT_TRUE(reference.has_value()) << set.reference << " " << failure;
    for (const std::string& copy : set.copies) {
      if (!std::filesystem::exists(corpus / copy)) continue;
      const std::optional<DesignInfo> info = Preview(corpus / copy, failure);
      ASSERT_TRUE(info.has_value()) << copy << " " << failure;
      EXPECT_NEAR(info->Width(), reference->Width(), kTolerance) << copy;
      EXPECT_NEAR(info->Height(), reference->Height(), kTolerance) << copy;
      ++compared;
    }
  }
  EXPECT_GE(compared, 3);
}

}  // namespace
}  // namespace fenwix
