// .bro designs built byte by byte.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using Records = std::vector<StitchRecord>;

// The end record, expected last in every converted design.
constexpr StitchRecord kEnd{0xF8, 0, 0};
// Byte offset where the step pairs begin. The Bro helper pads the file to this offset.
constexpr std::size_t kPairsOffset = 256;

// The 256 bytes in front are escapes, to show that they are never decoded.
Bytes Bro(const Bytes& pairs) { return Cat({Bytes(kPairsOffset, 0x80), pairs}); }

// Every test converts with variant 0 under the name design.bro.
test::Conversion Convert(const Bytes& design) { return test::RunConverter(ConvertBro, 0, "design.bro", design); }

TEST(ConvertBro, DecodesStepsControlSequencesAndLongMoves) {
  struct Case {
    const char* what;
    Bytes pairs;
    Records records;  // the end record included
  };
  // In "step", 0xFB is -5 as a signed byte, so the record holds magnitude 5 on both axes with flag
  // 0xC0, where the positive step of 100,100 gets 0x80. In "long move cut into three jumps", the
  // little-endian value 0x012C is 300, sent as jumps of 127, 127 and 46.
  const Case cases[] = {
      {"step", {0x05, 0xFB}, {{0xC0, 5, 5}, kEnd}},
      {"step of 100", {0x64, 0x64}, {{0x80, 100, 100}, kEnd}},
      {"step cut in two stays a stitch", {0x01, 0x80}, {{0xC0, 127, 1}, {0xE0, 1, 0}, kEnd}},
      {"zero step", {0x00, 0x00, 0x01, 0x01}, {{0xE0, 0, 0}, {0x80, 1, 1}, kEnd}},
      {"needle change, long move, end",
       {0x80, 0x02, 0xE1, 0x7E, 0x2C, 0x01, 0x38, 0xFF, 0x05, 0x05},
       {{0xEA, 0, 0}, {0xC1, 85, 127}, {0xC1, 84, 127}, {0xC1, 31, 46}, kEnd}},
      {"no control bytes, still a long move", {0x80, 0x00, 0x05, 0x00, 0xFB, 0xFF, 0x01, 0x01},
       {{0xC1, 5, 5}, {0x80, 1, 1}, kEnd}},
      {"long move cut into three jumps", {0x80, 0x00, 0x2C, 0x01, 0x00, 0x00},
       {{0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 46}, kEnd}},
      {"zero long move", {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, {{0xE1, 0, 0}, {0x80, 1, 1}, kEnd}},
      {"long value beyond one metre", {0x80, 0x00, 0x20, 0x4E, 0x05, 0x00}, {{0xA1, 5, 0}, kEnd}},
      {"an escape is a long value while one is due", {0x80, 0x00, 0x80, 0x00, 0x00, 0x00},
       {{0xC1, 0, 127}, {0xC1, 0, 1}, kEnd}},
      {"control bytes",
       {0x80, 0x08, 0x00, 0x01, 0x02, 0x03, 0xE0, 0xE8, 0xDF, 0xE9, 0x01, 0x00, 0x00, 0x00},
       {{0xE7, 0, 0}, {0xE8, 0, 0}, {0xE7, 0, 0}, {0xE9, 0, 0}, {0xF1, 0, 0}, {0xC1, 0, 1}, kEnd}},
      {"the end waits for the long move", {0x80, 0x01, 0x7E, 0x01, 0x00, 0x01, 0x00, 0x07, 0x07},
       {{0x81, 1, 1}, kEnd}},
      {"a lone byte at the end is no pair", {0x01, 0x01, 0x05}, {{0x80, 1, 1}, kEnd}},
      {"the file ends inside a control sequence", {0x01, 0x01, 0x80, 0x05, 0x02}, {{0x80, 1, 1}, {0xE8, 0, 0}, kEnd}},
  };
  for (const Case& c : cases) {
    const auto result = Convert(Bro(c.pairs));
    EXPECT_EQ(result.error, 0) << c.what;
    EXPECT_EQ(result.records, c.records) << c.what;
    // .bro decoding yields no thread codes, so colour assignment gets none from this converter.
    EXPECT_TRUE(result.codes.empty()) << c.what;
  }
}

TEST(ConvertBro, AControlSequenceMayCrossTheEndOfAnInputBlock) {
  // Steps up to two bytes before the first block's end, then a control
  // sequence whose control bytes lie in the next block.
  Bytes pairs;
  // Each pair is two bytes, so these steps fill all but the last two bytes of the first block.
  // Alternating +1,+1 and -1,-1 steps keep the position near the start.
  constexpr std::size_t kStepsInFirstBlock = (kBlockSize - 2) / 2;
  for (std::size_t i = 0; i < kStepsInFirstBlock; ++i) {
    if (i % 2 == 0) pairs.insert(pairs.end(), {0x01, 0x01});
    else pairs.insert(pairs.end(), {0xFF, 0xFF});
  }
  pairs = Cat({pairs, Bytes{0x80, 0x03, 0x02, 0xE4, 0x7E, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x01}});
  const auto c = Convert(Bro(pairs));
  ASSERT_EQ(c.error, 0);
  const Records tail(c.records.end() - 4, c.records.end());
  EXPECT_EQ(tail, (Records{{0xE8, 0, 0}, {0xED, 0, 0}, {0xC1, 0, 10}, kEnd}));
  // One record per step, plus the four-record tail checked above.
  EXPECT_EQ(c.records.size(), kStepsInFirstBlock + 4);
}

TEST(ConvertBro, RefusesFilesWithoutStitches) {
  // The cases are an empty file, a file exactly as long as the offset with no pairs, and a file
  // that ends after a zero long move (as in "the end waits for the long move") before any step is
  // sewn, so the trailing pair is never read.
  const Bytes cases[] = {{}, Bytes(kPairsOffset, 0x01), Bro({0x80, 0x01, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x05, 0x05})};
  for (const Bytes& design : cases) {
    const auto c = Convert(design);
    // The file size identifies which case failed.
    EXPECT_EQ(c.error, 1) << design.size();
    EXPECT_FALSE(c.output_exists) << design.size();
  }
}

TEST(ConvertBro, DoesNothingForAMissingFileOrASetFlag) {
  // The file holds a valid step, so any refusal comes from the flag rather than from the content.
  test::ExpectRefusesWithFlagSet(ConvertBro, 0, "d.bro", Bro({0x05, 0xFB}));
}

}  // namespace
}  // namespace fenwix
