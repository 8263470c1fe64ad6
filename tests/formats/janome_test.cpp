/*
 * Tests ConvertJanome on .sew, .jef and .emd files that Convert builds by putting the same pairs
 * behind each kind's header. The .sew header is 7544 zero bytes, the .emd header is 48, and the
 * .jef header is a little-endian offset of 8 followed by four zero bytes. Most tests compare the
 * stitch records with an expected list closed by kEndOut; the failure tests check the error flag
 * and that no output is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using Records = std::vector<StitchRecord>;

constexpr std::uint8_t kSew = 14;
constexpr std::uint8_t kJef = 15;
constexpr std::uint8_t kEmd = 21;

// These are the end record, the colour-change record and the zero record written after each merged
// jump.
const StitchRecord kEndOut{0xF8, 0, 0};
const StitchRecord kColorChangeOut{0xE8, 0, 0};
const StitchRecord kAfterJumpOut{0xE0, 0, 0};

// The design file of each kind, with its pairs where that kind puts them.
test::Conversion Convert(std::uint8_t variant, const Bytes& pairs) {
  switch (variant) {
    case kSew: return test::RunConverter(ConvertJanome, kSew, "d.sew", Cat({Repeat(0, 7544), pairs}));
    case kEmd: return test::RunConverter(ConvertJanome, kEmd, "d.emd", Cat({Repeat(0, 48), pairs}));
    default: return test::RunConverter(ConvertJanome, kJef, "d.jef", Cat({test::U32le(8), Repeat(0, 4), pairs}));
  }
}

std::string Name(std::uint8_t variant) {
  return variant == kSew ? ".sew" : variant == kEmd ? ".emd" : ".jef";
}

TEST(JanomePairs, MovesCommandsAndJumps) {
  struct Case {
    const char* what;
    std::uint8_t variant;
    Bytes pairs;
    Records expected;  // before the end record
  };
  // 0x80 0x02 merges the next two pairs, so 10 + 5 becomes one jump of 15 followed by
  // kAfterJumpOut. 127 + 127 exceeds 127 and is split into two jump pieces. A 00 00 pair writes
  // nothing. The first .sew move is added to a fixed offset and written in pieces of at most 127:
  // pair (1, 0) gives X pieces 127 + 47, one less than the 127 + 48 of (0, 0).
  const Case cases[] = {
      {"signed bytes, Y upwards", kJef, {0x05, 0xFB, 0x03, 0x00}, {{0xC0, 5, 5}, {0xC0, 0, 3}}},
      {"first .sew move corrected", kSew, {0x00, 0x00, 0x05, 0x05}, {{0xA1, 72, 127}, {0xA0, 27, 48}, {0x80, 5, 5}}},
      {"only the first .sew move", kSew, {0x01, 0x00, 0x01, 0x00}, {{0xA1, 72, 127}, {0xA0, 27, 47}, {0xC0, 0, 1}}},
      {"jump merges the next two", kJef, {0x80, 0x02, 0x0A, 0x00, 0x05, 0x00},
       {{0xC1, 0, 15}, kAfterJumpOut}},
      {"long jump: every piece a jump", kJef, {0x05, 0x05, 0x80, 0x02, 0x7F, 0x00, 0x7F, 0x00},
       {{0x80, 5, 5}, {0xC1, 0, 127}, {0xC1, 0, 127}, kAfterJumpOut}},
      {"zero jump: only the stitch after it", kJef, {0x05, 0x05, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00},
       {{0x80, 5, 5}, kAfterJumpOut}},
      {"00 00 in the middle", kJef, {0x05, 0x05, 0x00, 0x00, 0x05, 0x05}, {{0x80, 5, 5}, {0x80, 5, 5}}},
      {"jump pending at the end is dropped", kJef, {0x05, 0x05, 0x80, 0x02, 0x05, 0x05}, {{0x80, 5, 5}}},
      // (5, 0) and (3 + 4, 0), then centred: X 0..12 shifts by -6.
      {".emd 7D merges without a jump", kEmd, {0x05, 0x00, 0x80, 0x7D, 0x03, 0x00, 0x04, 0x00},
       {{0xE0, 0, 1}, {0xC0, 0, 7}}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(c.variant, c.pairs);
    ASSERT_EQ(out.error, 0) << c.what;
    Records expected = c.expected;
    expected.push_back(kEndOut);
    EXPECT_EQ(out.records, expected) << c.what;
  }
}

TEST(JanomePairs, CommandCodesOfEachKind) {
  // A stitch, the command, a stitch: the command's effect shows between them.
  struct Case {
    std::uint8_t variant;
    std::uint8_t code;
    enum { kIgnored, kColorChange, kEnd } effect;
  };
  // One code means different things per kind: 0x01 changes colour in .jef and .sew but is ignored
  // in .emd, where 0x2A changes colour and both 0x90 and 0xFD end the design.
  const Case cases[] = {
      {kJef, 0x01, Case::kColorChange}, {kSew, 0x01, Case::kColorChange}, {kEmd, 0x2A, Case::kColorChange},
      {kJef, 0x2A, Case::kIgnored},     {kEmd, 0x01, Case::kIgnored},     {kJef, 0x10, Case::kEnd},
      {kSew, 0x10, Case::kEnd},         {kEmd, 0x90, Case::kEnd},         {kEmd, 0xFD, Case::kEnd},
      {kEmd, 0x10, Case::kIgnored},     {kJef, 0x90, Case::kIgnored},     {kJef, 0x33, Case::kIgnored},
  };
  for (const Case& c : cases) {
    // A first pair 00 00 takes the .sew correction and the .emd centring.
    const test::Conversion out = Convert(c.variant, {0x00, 0x00, 0x00, 0x10, 0x80, c.code, 0x10, 0x00});
    ASSERT_EQ(out.error, 0);
    const std::size_t n = out.records.size();
    ASSERT_GE(n, 2u);
    // An ignored command leaves the two stitches adjacent before the end record, while a colour
    // change sits between them at n - 3.
    switch (c.effect) {
      case Case::kIgnored:
        EXPECT_EQ(out.records[n - 2].Kind(), kind::kStitch) << Name(c.variant) << " code " << int(c.code);
        EXPECT_EQ(out.records[n - 3].Kind(), kind::kStitch) << Name(c.variant) << " code " << int(c.code);
        break;
      case Case::kColorChange:
        EXPECT_EQ(out.records[n - 3], kColorChangeOut) << Name(c.variant) << " code " << int(c.code);
        break;
      case Case::kEnd:
        EXPECT_EQ(out.records[n - 2].Dy(), 16) << Name(c.variant) << " code " << int(c.code);
        break;
    }
    EXPECT_EQ(out.records.back(), kEndOut);
  }
}

TEST(JanomeEmd, SecondRunCentresOnTheFirstRunsExtent) {
  // The first run reaches X 0..200 and Y 0..100 (extents taken from the
  // starting point on): the design is shifted by (-100, -50).
  const Bytes bytes = Cat({Repeat(0, 48), {0x00, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00, 0x64}});
  DesignFile design(bytes);
  WorkFile output = NewWorkFile();
  WorkBuffer work;
  ThreadCodes codes;
  ErrorFlag error = 0;
  ConvertJanome(design, output, kEmd, work, codes, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(test::StitchRecords(output.bytes()),
            (Records{{0xE0, 50, 100}, {0xC0, 0, 100}, {0xC0, 0, 100}, {0xA0, 100, 0}, kEndOut}));
  // The header bounds come out symmetric, so they are taken after the shift.
  const StitchFileHeader h = test::StitchHeader(output.bytes());
  EXPECT_EQ(h.min_p, -100);
  EXPECT_EQ(h.max_p, 100);
  EXPECT_EQ(h.min_q, -50);
  EXPECT_EQ(h.max_q, 50);
}

TEST(JanomeEmd, HalvesOfTheShiftGoToEven) {
  // X 0..3 and Y 0..5: shifts of round(-1.5) = -2 and round(-2.5) = -2.
  const test::Conversion out = Convert(kEmd, {0x03, 0x05});
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0x80, 3, 1}, kEndOut}));
}

// Offset FF FF FF FF reads as 0, so its bytes form two (-1, -1) steps, each {0xE0, 1, 1}. Offset 5
// skips the 0x7F at byte 4.
TEST(JanomeJef, StitchOffsetAtByteZero) {
  // A negative offset counts as 0: the offset's own bytes are the first pairs.
  EXPECT_EQ(test::RunConverter(ConvertJanome, kJef, "d.jef", {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x05}).records,
            (Records{{0xE0, 1, 1}, {0xE0, 1, 1}, {0x80, 5, 5}, kEndOut}));
  // Pairs start exactly at the offset, here an odd one.
  EXPECT_EQ(test::RunConverter(ConvertJanome, kJef, "d.jef", Cat({test::U32le(5), {0x7F, 0x05, 0x05}})).records,
            (Records{{0x80, 5, 5}, kEndOut}));
}

TEST(JanomeFailures, RefusedWithoutOutput) {
  struct Case {
    const char* what;
    std::uint8_t variant;
    Bytes design;
  };
  // Three bytes cannot hold the 4-byte offset. An end command before any stitch is refused. Eighty
  // pairs of 127 reach 10160 on each axis.
  const Case cases[] = {
      {".jef too short for its offset", kJef, {0x04, 0x00, 0x00}},
      {".jef offset beyond the file", kJef, Cat({test::U32le(1000), {0x05, 0x05, 0x05, 0x05}})},
      {".sew without stitches", kSew, Repeat(0, 7544)},
      {"end command first", kJef, Cat({test::U32le(4), {0x80, 0x10, 0x05, 0x05, 0x05, 0x05}})},
      {"beyond one metre", kJef, Cat({test::U32le(4), Repeat(0x7F, 2 * 80)})},
  };
  for (const Case& c : cases) {
    const test::Conversion out = test::RunConverter(ConvertJanome, c.variant, "d" + Name(c.variant), c.design);
    EXPECT_EQ(out.error, 1) << c.what;
    EXPECT_FALSE(out.output_exists) << c.what;
  }
}

TEST(JanomeFailures, MissingFileAndFlagSetOnEntry) {
  test::ExpectRefusesWithFlagSet(ConvertJanome, kJef, "d.jef",
                                             Cat({test::U32le(4), {0x05, 0x05, 0x05, 0x05}}));
}

TEST(JanomePairs, DesignsLongerThanABlock) {
  // 20000 pairs: the reading crosses block bounds without losing a pair.
  Bytes pairs;
  for (int i = 0; i < 20000; ++i) {
    pairs.push_back(i % 2 == 0 ? 0x01 : 0xFF);
    pairs.push_back(0x00);
  }
  // The expected count is 1 for (5, 5), 20000 alternating ±1 steps, the colour change, (6, 6) and
  // the end record: 20004.
  const test::Conversion out = Convert(kJef, Cat({{0x05, 0x05}, pairs, {0x80, 0x01, 0x06, 0x06}}));
  ASSERT_EQ(out.error, 0);
  ASSERT_EQ(out.records.size(), 1u + 20000 + 2 + 1);
  EXPECT_EQ(out.records[out.records.size() - 3], kColorChangeOut);
  EXPECT_EQ(out.records[out.records.size() - 2], (StitchRecord{0x80, 6, 6}));
}

}  // namespace
}  // namespace fenwix
