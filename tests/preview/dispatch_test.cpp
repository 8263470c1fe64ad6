#include "preview/dispatch.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

struct IdentifyCase {
  const char* path;
  bool known;
  FormatCode code;
};

TEST(IdentifyDesignFormat, MapsExtensionsCaseInsensitively) {
  const IdentifyCase cases[] = {
      {"rose.dst", true, FormatCode::kDst},
      {"ROSE.DST", true, FormatCode::kDst},
      {"dir.v2/rose.Dst", true, FormatCode::kDst},
      {"C:\\designs\\rose.PES", true, FormatCode::kPes},
      {"a.10o", true, FormatCode::k10o},
      {"a.emd", true, FormatCode::kEmd},
      {"a.zip", true, FormatCode::kZip},
      {"a.blk", true, FormatCode::kBlk},
      {"rose.dst.bak", false, FormatCode::kNone},
      {"rose", false, FormatCode::kNone},
      {"dir.dst/rose", false, FormatCode::kNone},
      {"rose.edr", false, FormatCode::kNone},
      {"rose.dsta", false, FormatCode::kNone},
      {"rose.", false, FormatCode::kNone},
  };
  for (const IdentifyCase& c : cases) {
    FormatCode code = FormatCode::kNone;
    ErrorFlag error = 0;
    IdentifyDesignFormat(c.path, code, error);
    EXPECT_EQ(error, c.known ? 0 : 1) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
  }
}

TEST(IdentifyDesignFormat, DoesNothingWhenTheFlagIsSet) {
  FormatCode code = FormatCode::kNone;
  ErrorFlag error = 1;
  IdentifyDesignFormat("rose.dst", code, error);
  EXPECT_EQ(code, FormatCode::kNone);
  EXPECT_EQ(error, 1);
}

TEST(DesignFormatTable, EveryExtensionIsThreeLowerCaseCharacters) {
  for (const DesignFormatEntry& entry : DesignFormatTable) {
    ASSERT_EQ(entry.extension.size(), 3u);
    for (char c : entry.extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << entry.extension;
  }
}

TEST(ConvertDesign, FollowsTheConversionTable) {
  struct Case {
    const char* name;
    test::Bytes design;
    FormatCode code;
    ErrorFlag error;
    const char* stitch;  // which file is the stitch file afterwards
    bool primary_exists;
    bool secondary_exists;
  };
  const test::Bytes dst = test::Cat({test::Bytes(512, 0x20), test::TajimaRecord(10, 0), test::TajimaRecord(0, 10)});
  const Case cases[] = {
      {"a.dst", dst, FormatCode::kDst, 0, "primary", true, false},
      {"a.blk", dst, FormatCode::kBlk, 0, "primary", false, false},   // nothing is written
      {"a.cnd", dst, FormatCode::kCnd, 0, "design", false, false},    // the design file itself
      {"a.zip", dst, FormatCode::kZip, 0, "design", false, false},
      // Extracted (no records, an end added), then refused by the second step.
      {"a.dsz", {1, 2, 3}, FormatCode::kDsz, 1, "secondary", true, false},
      {"a.xyz", dst, FormatCode::kNone, 1, "", false, false},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const auto design = folder / c.name;
    test::WriteFile(design, c.design);
    const auto primary = folder / "__temp9_.tmp";
    const auto secondary = folder / "__temp8_.tmp";
    std::filesystem::path stitch;
    FormatCode code = FormatCode::kNone;
    WorkBuffer work;
    ColorState colors = ColorState::StartingWith(ThreadColorTable{});
    ThreadCodes codes;
    ErrorFlag error = 0;
    ConvertDesign(design, primary, secondary, stitch, code, work, colors, codes, error);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    const std::string which = stitch.empty()         ? ""
                              : stitch == primary    ? "primary"
                              : stitch == secondary  ? "secondary"
                              : stitch == design     ? "design"
                                                     : "other";
    EXPECT_EQ(which, c.stitch) << c.name;
    EXPECT_EQ(std::filesystem::exists(primary), c.primary_exists) << c.name;
    EXPECT_EQ(std::filesystem::exists(secondary), c.secondary_exists) << c.name;
    EXPECT_EQ(test::ReadFile(design), c.design) << c.name << ": the design is only read";
  }

  // The extraction step fails (a folder is no design): the second step never runs.
  TempDir folder;
  std::filesystem::create_directory(folder / "b.dsz");
  std::filesystem::path stitch;
  FormatCode code = FormatCode::kNone;
  WorkBuffer work;
  ColorState colors;
  ThreadCodes codes;
  ErrorFlag error = 0;
  ConvertDesign(folder / "b.dsz", folder / "__temp9_.tmp", folder / "__temp8_.tmp", stitch, code, work, colors, codes,
                error);
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "__temp9_.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "__temp8_.tmp"));
}

}  // namespace
}  // namespace fenwix
