/*
 * Tests how a design's name and bytes are turned into a FormatCode, the DesignFormatTable that
 * describes each format, and ConvertDesign's run of the conversion the table names. IdentifyDesign
 * gets no bytes here, so only the extension decides. The table test checks that a format is
 * previewable exactly when it has a converter. The ConvertDesign cases check the error flag and
 * which ConversionWork file ends up holding the stitch file.
 */
#include "preview/dispatch.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

// known must agree with whether code is other than kNone; both are checked.
struct IdentifyCase {
  const char* path;
  bool known;
  FormatCode code;
};

// Only the final extension counts, and it must match exactly. "rose.dst.bak", "rose.dsta" and
// "rose." are unknown, and a dot in a folder name, as in "dir.dst/rose", is ignored. Backslash
// paths and any letter case are accepted.
TEST(IdentifyDesign, MapsExtensionsCaseInsensitively) {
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
    // No bytes: no signature, the name alone decides.
    const FormatCode code = IdentifyDesign({}, c.path);
    EXPECT_EQ(code != FormatCode::kNone, c.known) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
  }
}

// Every extension is three lower-case characters. Looking a row up by its code, or by "." plus its
// extension, must return that same row's address, which fails if any two rows share a code or an
// extension.
TEST(DesignFormatTable, OneRowPerFormatAndTwentyNinePreviewed) {
  int previewed = 0;
  for (const DesignFormat& format : DesignFormatTable) {
    ASSERT_EQ(format.extension.size(), 3u);
    for (char c : format.extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << format.extension;
    EXPECT_EQ(FindDesignFormat(format.code), &format) << format.extension << ": codes are unique";
    EXPECT_EQ(FindDesignFormat("." + std::string(format.extension)), &format);
    // A converted format has its converter; the others are never drawn.
    EXPECT_EQ(format.converter != nullptr, format.output == ConversionOutput::kConverted ||
                                               format.output == ConversionOutput::kDszTwoStep)
        << format.extension;
    // Previewable is true exactly when a converter exists, and so exactly for kConverted and
    // kDszTwoStep rows.
    EXPECT_EQ(format.Previewable(), format.converter != nullptr) << format.extension;
    EXPECT_FALSE(format.name.empty());
    if (format.Previewable()) ++previewed;
  }
  // The count is fixed, so adding or removing a converted format must change this number.
  EXPECT_EQ(previewed, 29);
}

TEST(ConvertDesign, FollowsTheConversionTable) {
  struct Case {
    const char* what;
    test::Bytes design;
    FormatCode code;
    ErrorFlag error;
    // Names the ConversionWork member that the returned pointer points at, or is empty when
    // ConvertDesign returns null.
    const char* stitch;  // which work file holds the stitch file afterwards
  };
  // A DST made of a 512-byte header of spaces followed by two Tajima records.
  const test::Bytes dst = test::Cat({test::Bytes(512, 0x20), test::TajimaRecord(10, 0), test::TajimaRecord(0, 10)});
  // These stitch-file bytes, given as kCnd or kZip, are expected to be copied into primary without
  // conversion.
  const test::Bytes stitch_file = test::StitchFileBytes({{0x80, 0, 5}, {0xF8, 0, 0}});
  const Case cases[] = {
      {"converted", dst, FormatCode::kDst, 0, "primary"},
      {"never drawn", dst, FormatCode::kBlk, 1, ""},
      {"a stitch file, copied", stitch_file, FormatCode::kCnd, 0, "primary"},
      {"a .zip stitch file, copied", stitch_file, FormatCode::kZip, 0, "primary"},
      // Extracted (no records, an end added), then refused by the second step.
      {"two steps", {1, 2, 3}, FormatCode::kDsz, 1, ""},
      {"unknown", dst, FormatCode::kNone, 1, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh ConversionWork, so no file left by an earlier case can match the
    // returned pointer.
    ConversionWork work;
    ErrorFlag error = 0;
    const WorkFile* stitches = ConvertDesign(c.design, c.code, work, error);
    EXPECT_EQ(error, c.error) << c.what;
    const std::string which = stitches == nullptr            ? ""
                              : stitches == &work.primary    ? "primary"
                              : stitches == &work.secondary  ? "secondary"
                                                             : "other";
    EXPECT_EQ(which, c.stitch) << c.what;
  }
  // A .dsz design: its records are extracted, then converted into the second file.
  const test::Bytes dsz = test::Cat({test::Bytes(512, 0), {5, 10, 0x80, 10, 5, 0x80, 0, 0, 0x90}});
  ConversionWork work;
  ErrorFlag error = 0;
  // Returning secondary with no error shows that both steps ran, unlike the three-byte .dsz case
  // above, which the second step refuses.
  EXPECT_EQ(ConvertDesign(dsz, FormatCode::kDsz, work, error), &work.secondary);
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace fenwix
