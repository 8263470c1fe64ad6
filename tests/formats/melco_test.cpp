/*
 * Feeds hand-built .exp and .stx pair streams through ConvertExp and checks the stitch records,
 * the error flag and whether output is left. Most cases go through ExpectAfterAStitch. It puts one
 * plain stitch in front of the case's bytes. It expects that stitch, then the case's records, then
 * the end record, so each table lists only what its own bytes add. The tables cover moves and
 * one-shot commands, the folding of a design's single needle command into plain colour changes,
 * where .stx pairs start, and inputs that are refused with no output.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using Records = std::vector<StitchRecord>;

// Variant bytes handed to ConvertExp: 17 reads pairs from the offset stored at byte 20, while 18
// and variant 0 read from byte 0.
constexpr std::uint8_t kStx = 17;
constexpr std::uint8_t kExp = 18;

// The end record that every accepted conversion writes last.
const StitchRecord kEndOut{0xF8, 0, 0};
const Bytes kStitch = {0x05, 0x05};
// Kind first, then |dY| and |dX|: the pair (5, -128) gives {0xC0, 128, 5}. 0x80 marks a move, 0x40
// a dY of zero or below, and 0x20 a dX of zero or below.
const StitchRecord kStitchOut{0x80, 5, 5};

test::Conversion ConvertExpBytes(const Bytes& pairs) {
  return test::RunConverter(ConvertExp, kExp, "d.exp", pairs);
}

struct Case {
  const char* what;
  Bytes pairs;
  Records expected;  // after a plain stitch, before the end record
};

// Converts a plain stitch followed by the case's pairs.
void ExpectAfterAStitch(const Case& c) {
  // A design of commands alone is refused, so each case starts with a plain stitch that keeps it
  // accepted and is checked as the first record.
  const test::Conversion out = ConvertExpBytes(Cat({kStitch, c.pairs}));
  // An ASSERT only returns from this helper, so a failing case skips its own record check and the
  // loop goes on with the next case.
  ASSERT_EQ(out.error, 0) << c.what;
  Records expected{kStitchOut};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  expected.push_back(kEndOut);
  EXPECT_EQ(out.records, expected) << c.what;
}

TEST(ExpPairs, MovesAndPendingCommands) {
  // A command is 0x80 plus a code byte and applies to the following move only. 0x80 0x80 is a
  // marker only when the next pair starts with 0x07; otherwise the pairs after it are plain moves.
  const Case cases[] = {
      {"signed bytes, Y upwards", {0x0A, 0xF6}, {{0xC0, 10, 10}}},
      {"zero magnitudes get their sign bits", {0x00, 0x03}, {{0xA0, 3, 0}}},
      {"dY of -128", {0x05, 0x80}, {{0xC0, 128, 5}}},
      {"colour change", {0x80, 0x01, 0x00, 0x00}, {{0xE8, 0, 0}}},
      {"jump", {0x80, 0x04, 0x05, 0x05}, {{0x81, 5, 5}}},
      {"jump by 02 and 06", {0x80, 0x02, 0x05, 0x05, 0x80, 0x06, 0x05, 0x05}, {{0x81, 5, 5}, {0x81, 5, 5}}},
      {"colour change and jump combine by OR", {0x80, 0x01, 0x80, 0x02, 0x03, 0x00}, {{0xC9, 0, 3}}},
      {"needle commands", {0x80, 0x05, 0x01, 0x01, 0x80, 0x0F, 0x01, 0x01}, {{0x8A, 1, 1}, {0x8F, 1, 1}}},
      {"marker", {0x80, 0x80, 0x07, 0x00}, {{0xE7, 0, 0}}},
      {"marker check dropped", {0x80, 0x80, 0x06, 0x00, 0x07, 0x00}, {{0xC0, 0, 6}, {0xC0, 0, 7}}},
      {"unknown and zero commands", {0x80, 0x00, 0x80, 0x08, 0x80, 0x11, 0x05, 0x05}, {kStitchOut}},
      {"pending only for the next move", {0x80, 0x04, 0x05, 0x05, 0x05, 0x05}, {{0x81, 5, 5}, kStitchOut}},
      {"a single byte left is ignored", {0x05, 0x05, 0x07}, {kStitchOut}},
  };
  for (const Case& c : cases) ExpectAfterAStitch(c);
}

TEST(ExpNeedleFolding, OneNeedleCommandBecomesPlainChanges) {
  // A design that uses one needle command only has those records turned into 0x88 colour changes
  // that keep their sign bits: command 3 on the move (5, 5) becomes {0x88, 5, 5}.
  const Case cases[] = {
      {"only command 3: folded, signs kept", {0x80, 0x03, 0x05, 0x05, 0x80, 0x03, 0xFB, 0x00},
       {{0x88, 5, 5}, {0xE8, 0, 5}}},
      {"only command 0F: folded", {0x80, 0x0F, 0x00, 0x00}, {{0xE8, 0, 0}}},
      {"commands 1 and 3: both kept", {0x80, 0x01, 0x00, 0x00, 0x80, 0x03, 0x00, 0x00},
       {{0xE8, 0, 0}, {0xE9, 0, 0}}},
      {"commands 3 and 5: both kept", {0x80, 0x03, 0x00, 0x00, 0x80, 0x05, 0x00, 0x00},
       {{0xE9, 0, 0}, {0xEA, 0, 0}}},
      // The commands used count, not the kinds written: command 1 with a jump
      // writes kind 0x89 too, but two commands were used.
      {"command 3, and command 1 with a jump", {0x80, 0x03, 0x00, 0x00, 0x80, 0x01, 0x80, 0x02, 0x00, 0x00},
       {{0xE9, 0, 0}, {0xE9, 0, 0}}},
      {"command 3 with a jump: folded", {0x80, 0x03, 0x80, 0x04, 0x00, 0x00}, {{0xE8, 0, 0}}},
  };
  for (const Case& c : cases) ExpectAfterAStitch(c);
}

TEST(ExpNeedleFolding, RewritesEveryBlockOfALongDesign) {
  // 40000 records: the folding reads and rewrites more than one 57600-byte block.
  Bytes pairs;
  for (int round = 0; round < 4; ++round) {
    pairs.insert(pairs.end(), {0x80, 0x07, 0x01, 0x00});
    // X alternates -1 and +1, so the position never drifts toward the one-metre refusal across the
    // 10000 moves after each command 7.
    for (int i = 0; i < 10000; ++i) pairs.insert(pairs.end(), {static_cast<std::uint8_t>(i % 2 ? 0x01 : 0xFF), 0x00});
  }
  const test::Conversion out = ConvertExpBytes(pairs);
  ASSERT_EQ(out.error, 0);
  // Each round gives the command's own move plus 10000 moves, which is 10001 records; four rounds
  // plus the end record make 40005.
  ASSERT_EQ(out.records.size(), 4u * 10001 + 1);
  int changes = 0;
  for (const StitchRecord& r : out.records) {
    // No remaining 0x8B record and exactly four colour changes show the single command 7 was
    // folded in every block, not only the first.
    EXPECT_NE(r.Kind(), 0x8B);
    if (r.Kind() == kind::kColorChange) ++changes;
  }
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(out.records.back(), kEndOut);
}

TEST(StxPairs, StartAtTheOffsetAtByte20) {
  // Twenty header bytes, then a little-endian offset of 24 that points just past itself, so the
  // two stitches are the first pairs read.
  const Bytes header = Cat({Repeat(0, 20), test::U32le(24)});
  EXPECT_EQ(test::RunConverter(ConvertExp, kStx, "d.stx", Cat({header, kStitch, kStitch})).records,
            (Records{kStitchOut, kStitchOut, kEndOut}));
  // A negative offset counts as 0: the header's own bytes are pairs then.
  const Bytes negative = Cat({Repeat(0x01, 20), test::U32le(static_cast<std::uint32_t>(-5))});
  const test::Conversion out = test::RunConverter(ConvertExp, kStx, "d.stx", negative);
  ASSERT_EQ(out.error, 0);
  // From byte 0, the twenty 0x01 bytes give ten (1, 1) stitches and the offset bytes FB FF FF FF
  // give two more pairs, so 10 + 2 moves plus the end record.
  EXPECT_EQ(out.records.size(), 10u + 2 + 1);
  EXPECT_EQ(out.records.front(), (StitchRecord{0x80, 1, 1}));
  // Any other variant reads from byte 0, as .exp does.
  EXPECT_EQ(test::RunConverter(ConvertExp, 0, "d.exp", Cat({kStitch, kStitch})).records,
            (Records{kStitchOut, kStitchOut, kEndOut}));
}

TEST(ExpFailures, RefusedWithoutOutput) {
  struct Case {
    const char* what;
    std::uint8_t variant;
    Bytes design;
  };
  // Twenty-three bytes end before the four offset bytes at 20 to 23 are complete. 80 pairs of 0x7F
  // add up to 80 x 127 = 10160 on each axis.
  const Case cases[] = {
      {"empty .exp", kExp, {}},
      {"only commands", kExp, {0x80, 0x01, 0x80, 0x02}},
      {".stx too short for its offset", kStx, Repeat(0x05, 23)},
      {".stx offset beyond the file", kStx, Cat({Repeat(0, 20), test::U32le(4000), kStitch, kStitch})},
      {"beyond one metre", kExp, Repeat(0x7F, 2 * 80)},
  };
  for (const Case& c : cases) {
    const test::Conversion out = test::RunConverter(ConvertExp, c.variant, "d.exp", c.design);
    EXPECT_EQ(out.error, 1) << c.what;
    // A refused conversion must leave no output at all, not an empty or partial file.
    EXPECT_FALSE(out.output_exists) << c.what;
  }
}

TEST(ExpFailures, MissingFileAndFlagSetOnEntry) {
  // Going by the test name, the fixture covers a missing design and an error flag already set when
  // the converter is entered.
  test::ExpectRefusesWithFlagSet(ConvertExp, kExp, "d.exp", Cat({kStitch, kStitch}));
}

}  // namespace
}  // namespace fenwix
