/*
 * Checks the viewer's facts texts. These are the DesignFacts rows for the flower.dst sample and
 * for a broken file, the window title, format and thread block names, copied fact lines, and the
 * pointer position text. Value looks a row up by its label, so each check names only the label and
 * not the row's place in the list.
 */
#include "viewer/facts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "preview/menutext.h"
#include "support/tempdir.h"

namespace fenwix::viewer {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";

// Returns the first row with the label, or "(none)", so a missing row shows in the failure message
// instead of matching an empty value.
std::string Value(const std::vector<Fact>& facts, const std::string& label) {
  for (const Fact& fact : facts) {
    if (fact.label == label) return fact.value;
  }
  return "(none)";
}

TEST(Facts, TheSampleInTheSettingsUnitsFirst) {
  const LoadedDesign design = LoadedDesign::FromFile(kSample);
  ASSERT_TRUE(design.Ok());
  const auto metric = DesignFacts(kSample, design, true);
  EXPECT_EQ(Value(metric, "Name"), "flower.dst");
  EXPECT_EQ(Value(metric, "Format"), "Tajima DST");
  EXPECT_EQ(Value(metric, "Size"), "36.0 x 63.4 mm");
  EXPECT_EQ(Value(metric, "Stitches"), "567");
  EXPECT_EQ(Value(metric, "Thread changes"), "3");
  EXPECT_EQ(Value(metric, "Colors"), "3");
  const auto inches = DesignFacts(kSample, design, false);
  // 36.0 mm / 25.4 = 1.417 and 63.4 mm / 25.4 = 2.496, so inches are rounded to two decimals and
  // millimetres to one.
  EXPECT_EQ(Value(inches, "Size"), "1.42 x 2.50 in");
  // The other unit follows on the next row.
  bool both = false;
  // The millimetre row must come directly after the Size row, which holds the inch text when
  // metric is false.
  for (std::size_t i = 0; i + 1 < inches.size(); ++i) {
    both = both || (inches[i].label == "Size" && inches[i + 1].value == "36.0 x 63.4 mm");
  }
  EXPECT_TRUE(both);
}

TEST(Facts, ADesignThatCannotBeShownSaysWhy) {
  TempDir folder;
  const fs::path broken = folder / "broken.pes";
  // Only the four header characters are written, so loading fails, yet the Format row is still
  // expected from the file's name.
  std::ofstream(broken) << "#PES";
  const LoadedDesign design = LoadedDesign::FromFile(broken);
  ASSERT_FALSE(design.Ok());
  const auto facts = DesignFacts(broken, design, true);
  EXPECT_EQ(Value(facts, "Format"), "Brother PES");
  EXPECT_EQ(Value(facts, "Reason"), design.Message());
  EXPECT_FALSE(design.Message().empty());
  int texts = 0;
  for (const Fact& fact : facts) {
    // Each bool adds 0 or 1. Exactly two rows must carry one of the two fixed texts.
    texts += fact.value == kCannotDisplayText || fact.value == kProbablyCorruptText;
  }
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(Value(facts, "Stitches"), "(none)");
}

TEST(Facts, TitlesAndNames) {
  EXPECT_EQ(WindowTitle("C:/d/rose.dst", 12, 340), "rose.dst (12 of 340) - Fenwix Viewer");
  EXPECT_EQ(WindowTitle("rose.dst", 0, 0), "rose.dst - Fenwix Viewer");
  EXPECT_EQ(WindowTitle({}, 0, 0), "Fenwix Viewer");
  EXPECT_EQ(FormatName("x.unknown", FormatCode::kNone), "unknown");
  EXPECT_EQ(FormatName("x.DST", FormatCode::kNone), "Tajima DST");
  ThreadBlock block;
  block.color = MakeColor(0x12, 0xAB, 0xFF);
  EXPECT_EQ(BlockName(block), "#12abff");
  block.name = "Madeira 1147";
  EXPECT_EQ(BlockName(block), "Madeira 1147");
  // Copied rows paste as two cells, also without a label.
  EXPECT_EQ(FactLine({"Stitches", "567"}), "Stitches\t567");
  EXPECT_EQ(FactLine({"", "1.42 x 2.50 in"}), "\t1.42 x 2.50 in");
}

TEST(Facts, PointerPositionInTheSettingsUnits) {
  struct Case {
    double x, y;
    bool metric;
    const char* text;
  };
  // Positions are in tenths of a millimetre: 123 shows as 12.3 mm and 254 as 1.00 in. -0.4 is
  // -0.04 mm, which must print as 0.0 and not -0.0.
  const Case cases[] = {
      {123.0, 45.0, true, "X 12.3  Y 4.5 mm"},
      {254.0, 127.0, false, "X 1.00  Y 0.50 in"},
      // Left of and above the corner; no "-0.0" just beside it.
      {-50.0, -0.4, true, "X -5.0  Y 0.0 mm"},
      {-0.5, 0.0, false, "X 0.00  Y 0.00 in"},
      // The farthest a view reaches.
      {1.0e6, -1.0e6, true, "X 100000.0  Y -100000.0 mm"},
  };
  for (const Case& c : cases) EXPECT_EQ(PointerText(c.x, c.y, c.metric), c.text);
}

}  // namespace
}  // namespace fenwix::viewer
