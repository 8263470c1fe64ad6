// Thread colours on real files: designs with a colour file beside them, the
// colour blocks of real designs, and colour reading that never fails on any
// real file whatever format it is taken for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "preview/dispatch.h"
#include "colors/colorblocks.h"
#include "colors/colorfiles.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

ColorState FreshState(bool use_color_files = true) {
  ColorState state = ColorState::StartingWith(DefaultColorTable());
  state.use_color_files = use_color_files;
  return state;
}

ColorState Assign(const std::filesystem::path& design, FormatCode code, bool use_color_files = true) {
  ColorState state = FreshState(use_color_files);
  ErrorFlag error = 0;
  AssignThreadColors(test::ReadFile(design), design, code, state, {}, error);
  EXPECT_EQ(error, 0) << design;
  return state;
}

std::vector<std::filesystem::path> CorpusDesigns() {
  std::vector<std::string> extensions;
  for (const DesignFormat& format : DesignFormatTable) extensions.push_back("." + std::string(format.extension));
  std::vector<std::filesystem::path> designs;
  const std::optional<std::filesystem::path> folder = test::CorpusFolder();
  if (!folder) return designs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*folder)) {
    if (!entry.is_regular_file()) continue;
    if (std::find(extensions.begin(), extensions.end(), DesignExtension(entry.path())) != extensions.end()) {
      designs.push_back(entry.path());
    }
  }
  std::sort(designs.begin(), designs.end());
  return designs;
}

FormatCode CodeOf(const std::filesystem::path& design) { return IdentifyDesign({}, design); }

// The slot values of an ".edr" file, read here on their own terms.
std::vector<Colorref> EdrValues(const std::filesystem::path& path) {
  const test::Bytes bytes = test::ReadFile(path);
  std::vector<Colorref> values;
  for (std::size_t at = 0; at + 4 <= std::min<std::size_t>(bytes.size(), kEdrTableBytes); at += 4) {
    values.push_back(bytes[at] | (Colorref{bytes[at + 1]} << 8) | (Colorref{bytes[at + 2]} << 16) |
                     (Colorref{bytes[at + 3]} << 24));
  }
  return values;
}

// The colours of a ".col" file: every line after the first is "n,red,green,blue".
std::vector<Colorref> ColValues(const std::filesystem::path& path) {
  const test::Bytes bytes = test::ReadFile(path);
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::vector<Colorref> values;
  std::string line;
  std::getline(text, line);
  while (std::getline(text, line)) {
    int n = 0, r = 0, g = 0, b = 0;
    if (std::sscanf(line.c_str(), "%d,%d,%d,%d", &n, &r, &g, &b) == 4) {
      values.push_back(MakeColor(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b)));
    }
  }
  return values;
}

TEST(ColorsCorpus, DesignsBesideAColourFile) {
  const std::vector<std::filesystem::path> designs = CorpusDesigns();
  if (designs.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  int checked = 0;
  int previewed = 0;
  for (const std::filesystem::path& design : designs) {
    const FormatCode code = CodeOf(design);
    const std::optional<std::filesystem::path> edr = FindCompanion(design, ".edr");
    const std::optional<std::filesystem::path> txt = FindCompanion(design, ".txt");
    const std::optional<std::filesystem::path> col =
        code == FormatCode::kEmd ? FindCompanion(design, ".col") : std::nullopt;
    if (!edr && !txt && !col) continue;
    ++checked;

    const ColorState state = Assign(design, code);
    if (edr) {
      EXPECT_EQ(state.source, ColorSource::kEdr) << design;
      const std::vector<Colorref> values = EdrValues(*edr);
      ASSERT_FALSE(values.empty()) << *edr;
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(state.colors[i], values[i]) << design << " " << i;
    } else if (state.source != ColorSource::kTxt) {
      // A text file beside the design that is no colour file changes nothing.
      const ColorState without = Assign(design, code, false);
      EXPECT_EQ(state.colors, without.colors) << design;
      EXPECT_EQ(state.background, without.background) << design;
      if (col) {
        EXPECT_EQ(state.source, ColorSource::kCol) << design;
        const std::vector<Colorref> values = ColValues(*col);
        ASSERT_FALSE(values.empty()) << *col;
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(state.colors[i], values[i]) << design << " " << i;
      }
    }

    // End to end wherever the design's format is previewed already.
    Surface bitmap;
    const PreviewResult result = PreviewDesign(design, PreviewParams{}, bitmap);
    if (!result.ok) continue;
    ++previewed;
    if (state.source == ColorSource::kEdr || state.source == ColorSource::kTxt || state.source == ColorSource::kCol) {
      EXPECT_EQ(result.output.color_source, state.source) << design;
      EXPECT_EQ(result.output.background, state.background) << design;
      for (Colorref used : result.output.info.UsedColors) {
        EXPECT_NE(std::find(state.colors.begin(), state.colors.end(), used), state.colors.end()) << design;
      }
    } else {
      EXPECT_NE(result.output.color_source, ColorSource::kTxt) << design;
    }
  }
  std::cout << checked << " designs beside a colour file, " << previewed << " of them previewed end to end\n";
  EXPECT_GT(checked, 0);
}

TEST(ColorsCorpus, VipColourBlocksUnscrambleIntoCleanGroups) {
  const auto files = test::CorpusFiles({".vip"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  for (const std::filesystem::path& file : files) {
    const test::Bytes bytes = test::ReadFile(file);
    ASSERT_GT(bytes.size(), 46u) << file;
    const std::size_t n = std::min<std::size_t>(bytes[8], 100);
    ASSERT_GT(n, 0u) << file;
    ASSERT_LE(46 + 4 * n, bytes.size()) << file;
    test::Bytes block(bytes.begin() + 46, bytes.begin() + 46 + static_cast<std::ptrdiff_t>(4 * n));
    UnscrambleVipColors(block);
    // Red, green, blue and a zero byte, colour after colour.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(block[4 * i + 3], 0) << file << " colour " << i + 1;
    const ColorState state = Assign(file, FormatCode::kVip, false);
    EXPECT_EQ(state.source, ColorSource::kDesign) << file;
    EXPECT_EQ(state.colors[0], MakeColor(block[0], block[1], block[2])) << file;
  }
}

TEST(ColorsCorpus, DesignColourBlocksOfRealFiles) {
  const auto files = test::CorpusFiles({".sew", ".jef", ".stx", ".vip"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  for (const std::filesystem::path& file : files) {
    const FormatCode code = CodeOf(file);
    const ColorState state = Assign(file, code, false);
    // Threads outside the palette are rare in real files: a wrong offset or
    // width of the code list would make most of them grey.
    int threads = 0;
    int grey = 0;
    for (int slot = 1; slot <= kThreadSlots; ++slot) {
      if (state.colors[slot - 1] == state.defaults[slot - 1]) continue;
      ++threads;
      if (state.colors[slot - 1] == kGrey) ++grey;
    }
    if (threads == 0) continue;  // a design declaring no colours
    EXPECT_EQ(state.source, ColorSource::kDesign) << file;
    EXPECT_LE(2 * grey, threads) << file;
    if (code == FormatCode::kStx) {
      // The palettes of real .stx files hold 6-bit values only.
      const test::Bytes bytes = test::ReadFile(file);
      ASSERT_GE(bytes.size(), 16u) << file;
      const std::size_t at = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16);
      ASSERT_LE(at + 48, bytes.size()) << file;
      EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 48), [](std::uint8_t b) { return b < 64; }))
          << file;
    }
  }
}

TEST(ColorsCorpus, PreviewedDesignsTakeTheirOwnColours) {
  // Formats whose colours come from the converter's thread codes, or from
  // their own colour blocks: once previewed, their threads are not grey.
  const auto files = test::CorpusFiles({".pes", ".pec", ".phc", ".pcm", ".pcs", ".hus", ".shv", ".sew", ".jef",
                                        ".stx", ".vip", ".xxx"});
  if (files.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  int previewed = 0;
  for (const std::filesystem::path& file : files) {
    Surface bitmap;
    const PreviewResult result = PreviewDesign(file, PreviewParams{}, bitmap);
    if (!result.ok) continue;
    ++previewed;
    const ColorSource source = result.output.color_source;
    if (source == ColorSource::kEdr || source == ColorSource::kTxt) continue;
    const FormatCode code = CodeOf(file);
    if (code == FormatCode::kXxx) {
      // Some writers leave the colour table empty: then the defaults.
      EXPECT_TRUE(source == ColorSource::kDesign || source == ColorSource::kDefault) << file;
      continue;
    }
    const bool own_block = code == FormatCode::kSew || code == FormatCode::kJef || code == FormatCode::kStx ||
                           code == FormatCode::kVip;
    if (own_block && Assign(file, code, false).source == ColorSource::kDefault) continue;  // no colours declared
    EXPECT_EQ(source, ColorSource::kDesign) << file;
    const std::vector<Colorref>& used = result.output.info.UsedColors;
    const auto grey = std::count(used.begin(), used.end(), kGrey);
    EXPECT_LE(2 * grey, static_cast<std::ptrdiff_t>(used.size())) << file;
  }
  std::cout << previewed << " of " << files.size() << " designs with colours of their own previewed\n";
}

TEST(ColorsCorpus, ColourReadingNeverFailsOnAnyRealFile) {
  // Every real file, whatever its true format, read as each format with a
  // colour block of its own: colours fall back, they never fail.
  const std::vector<std::filesystem::path> designs = CorpusDesigns();
  if (designs.empty()) GTEST_SKIP() << "FENWIX_CORPUS not set";
  const FormatCode codes[] = {FormatCode::kPcs, FormatCode::kSew, FormatCode::kJef, FormatCode::kStx,
                              FormatCode::kVip, FormatCode::kXxx, FormatCode::kEmd};
  const ThreadCodes thread_codes(300, 7);
  for (const std::filesystem::path& design : designs) {
    const test::Bytes bytes = test::ReadFile(design);
    for (FormatCode code : codes) {
      ColorState state = FreshState(false);
      ErrorFlag error = 0;
      EXPECT_NO_THROW(AssignThreadColors(bytes, design, code, state, thread_codes, error)) << design;
      EXPECT_EQ(error, 0) << design;
    }
  }
}

}  // namespace
}  // namespace fenwix
