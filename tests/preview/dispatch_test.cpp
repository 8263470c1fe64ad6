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

}  // namespace
}  // namespace fenwix
