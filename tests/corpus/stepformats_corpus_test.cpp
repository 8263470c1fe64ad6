// Every design of the two-byte step formats in the corpus previews with sane
// figures, and designs saved by one program in several formats (among them
// .dst, whose converter is known good) come out the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/compucon.h"
#include "formats/converters.h"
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

// True when `used` appears in `expected` in order (the renderer lists the
// colours of the slots it drew in, slot by slot, and may leave some out).
bool IsSubsequence(const std::vector<Colorref>& used, const std::vector<Colorref>& expected) {
  auto at = expected.begin();
  for (Colorref c : used) {
    at = std::find(at, expected.end(), c);
    if (at == expected.end()) return false;
    ++at;
  }
  return true;
}

TEST(StepFormatsCorpus, CompuconDesignsShowTheirOwnColours) {
  const auto files = test::CorpusFiles({".xxx"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  PreviewParams params;
  params.use_color_files = false;  // the design's own table, even with a colour file beside it
  int own = 0;
  int defaults = 0;
  for (const auto& file : files) {
    // The thread codes, as the converter gives them to colour assignment.
    const test::Bytes bytes = test::ReadFile(file);
    const test::Conversion converted = test::RunConverter(ConvertCompucon, 0, "d.xxx", bytes);
    const ThreadCodes& codes = converted.codes;
    ASSERT_EQ(converted.error, 0) << file;

    // The 22 colours (red, green, blue, unused), read straight from the file.
    const std::optional<std::uint64_t> offset = CompuconColorTableOffset(bytes);
    EXPECT_TRUE(offset.has_value()) << file << ": every real design ends its stitches with an end item";
    std::array<std::uint8_t, 88> raw{};
    for (std::size_t i = 0; offset && i < raw.size(); ++i) {
      if (*offset + i < bytes.size()) raw[i] = bytes[*offset + i];
    }
    const bool all_zero = std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0; });

    Surface bitmap;
    const PreviewResult r = PreviewDesign(file, params, bitmap);
    ASSERT_TRUE(r.ok) << file << " " << r.failure;
    std::vector<Colorref> expected;
    if (offset && !all_zero) {
      EXPECT_EQ(r.output.color_source, ColorSource::kDesign) << file;
      for (std::uint8_t c : codes) {
        const std::size_t e = 4u * (c - 1u);
        expected.push_back(c >= 1 && c <= 22 ? MakeColor(raw[e], raw[e + 1], raw[e + 2]) : kGrey);
      }
      ++own;
    } else {
      EXPECT_EQ(r.output.color_source, ColorSource::kDefault) << file;
      const ThreadColorTable defaults_table = DefaultColorTable();
      expected.assign(defaults_table.begin(), defaults_table.end());
      ++defaults;
    }
    EXPECT_TRUE(IsSubsequence(r.output.info.UsedColors, expected)) << file;
    EXPECT_FALSE(r.output.info.UsedColors.empty()) << file;
  }
  // Both kinds occur in the corpus: tables of colours, and tables left all zero.
  EXPECT_GE(own, 3);
  EXPECT_GE(defaults, 1);
}

TEST(StepFormatsCorpus, CompuconColoursMatchTheColourFileOfTheSameDesign) {
  // One program saved each design as .xxx (with no usable end offset, so the
  // table is found after the end item) and as .emd with a ".col" companion:
  // both carry the same thread colours.
  if (!test::CorpusFolder()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  const std::filesystem::path samples = *test::CorpusFolder() / "EmbroidePy__samples";
  int compared = 0;
  for (const char* design : {"random1", "random2", "random3", "spiralbox"}) {
    const std::filesystem::path xxx = samples / (std::string(design) + "-wilcom-c.XXX");
    const std::filesystem::path emd = samples / (std::string(design) + "-wilcom.EMD");
    if (!std::filesystem::exists(xxx) || !std::filesystem::exists(emd)) continue;
    Surface bitmap;
    PreviewParams own_colours;
    own_colours.use_color_files = false;
    const PreviewResult from_xxx = PreviewDesign(xxx, own_colours, bitmap);
    const PreviewResult from_col = PreviewDesign(emd, PreviewParams{}, bitmap);
    ASSERT_TRUE(from_xxx.ok && from_col.ok) << design;
    ASSERT_EQ(from_col.output.color_source, ColorSource::kCol) << design;
    EXPECT_EQ(from_xxx.output.color_source, ColorSource::kDesign) << design;
    const std::vector<Colorref>& a = from_xxx.output.info.UsedColors;
    const std::vector<Colorref>& b = from_col.output.info.UsedColors;
    const std::size_t n = std::min(a.size(), b.size());
    EXPECT_GE(n, 10u) << design;
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin())) << design;
    ++compared;
  }
  EXPECT_GE(compared, 3);
}

}  // namespace
}  // namespace fenwix
