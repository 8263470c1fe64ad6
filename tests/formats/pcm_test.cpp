// .pcm designs built byte by byte. The reader is the one of .pcs (see
// pcs_test for the behaviour both share); here: the big-endian header and
// records, the two-byte colour table and the place of the colour index.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;

test::Conversion Convert(const Bytes& design) { return test::RunConverter(ConvertPcm, 0, "design.pcm", design); }

// Hoop 2 (start (400, 400)), colour count 00 03, three palette entries and
// a stitch count: the records start at offset 12.
const Bytes kHeader{0x32, 0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x10};

// Raw (61440, 61440) is the start point (400, 400) itself.
const Bytes kAtStart{0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00};

TEST(ConvertPcm, ReadsTheBigEndianHeaderAndRecords) {
  // Raw (61440 + 768, 61440 + 1536) is (405, 410); raw (61440 - 768, 61440)
  // is (395, 400).
  const Bytes design = Cat({kHeader, kAtStart, Bytes{0x00, 0x00, 0xF3, 0x00, 0x00, 0x00, 0xF6, 0x00, 0x00},
                            Bytes{0x00, 0x00, 0xED, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00}});
  const auto c = Convert(design);
  ASSERT_EQ(c.error, 0);
  EXPECT_EQ(c.records, (std::vector<StitchRecord>{{0x80, 10, 5}, {0xE0, 10, 10}, {0xF8, 0, 0}}));
  EXPECT_EQ(c.codes, ThreadCodes{0});
}

TEST(ConvertPcm, TakesTheColourIndexFromTheLowestByteOfX) {
  const Bytes first_change{0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x03};
  const Bytes later_change{0xAA, 0xBB, 0xCC, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x03};
  const Bytes stitch{0x00, 0x00, 0xF3, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00};
  const auto c = Convert(Cat({kHeader, first_change, stitch, later_change, kAtStart}));
  ASSERT_EQ(c.error, 0);
  EXPECT_EQ(c.codes, (ThreadCodes{7, 11}));
  EXPECT_EQ(c.records, (std::vector<StitchRecord>{{0xC0, 0, 5}, {0xE8, 0, 0}, {0xE0, 0, 5}, {0xF8, 0, 0}}));
}

TEST(ConvertPcm, AFirstStitchAtTheCornerOfTheSmallHoop) {
  const Bytes corner{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes next{0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const auto c = Convert(Cat({kHeader, corner, next}));
  EXPECT_EQ(c.records, (std::vector<StitchRecord>{
                           {0xE1, 127, 127}, {0xE1, 127, 127}, {0xE1, 127, 127}, {0xE0, 19, 19}, {0xC0, 0, 5},
                           {0xF8, 0, 0}}));
}

TEST(ConvertPcm, AColourTableLongerThanTheFileLeavesNoRecords) {
  // Read little-endian, 03 00 would put a stitch at offset 12.
  const Bytes stitch{0x00, 0x00, 0xF3, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00};
  const Bytes cases[] = {Bytes{0x32, 0x02, 0x00}, Cat({Bytes{0x32, 0x02, 0x03, 0x00}, Bytes(8, 0), stitch})};
  for (const Bytes& design : cases) {
    const auto c = Convert(design);
    EXPECT_EQ(c.error, 1);
    EXPECT_FALSE(c.output_exists);
  }
}

TEST(ConvertPcm, DoesNothingForAMissingFileOrASetFlag) {
  test::ExpectRefusesWithFlagSet(ConvertPcm, 0, "d.pcm", Cat({kHeader, kAtStart, Bytes{0, 0, 0xF3, 0, 0, 0, 0xF0, 0, 0}}));
}

}  // namespace
}  // namespace fenwix
