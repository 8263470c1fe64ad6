// .pcs designs built byte by byte. The reader is shared with .pcm, so the
// behaviour common to both is tested here; pcm_test covers what differs.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::RunConverter;

constexpr std::uint8_t kStitch = 0;
constexpr std::uint8_t kColorChange = 3;
constexpr std::uint8_t kJump = 4;
constexpr std::uint8_t kSmallHoop = 2;
constexpr std::uint8_t kLargeHoop = 3;

// A raw position: 768 raw units are 5 tenths of a millimetre.
constexpr std::int32_t Raw(std::int32_t tenths) { return tenths * 768 / 5; }
static_assert(Raw(5) == 768);

Bytes I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

Bytes Record(std::int32_t raw_x, std::int32_t raw_y, std::uint8_t type = kStitch) {
  return Cat({I32(raw_x), I32(raw_y), Bytes{type}});
}

Bytes ColorChange(std::uint8_t index) { return Record(index, 0, kColorChange); }

// Header with `colors` table entries and a stitch count, then the records.
Bytes Pcs(std::uint8_t hoop, std::vector<Bytes> records, std::uint16_t colors = 2,
          std::uint16_t stitch_count = 0xFFFF) {
  Bytes out{0x32, hoop, static_cast<std::uint8_t>(colors), static_cast<std::uint8_t>(colors >> 8)};
  for (std::uint16_t i = 0; i < colors; ++i) out.insert(out.end(), {0x11, 0x22, 0x33, 0x00});
  out = Cat({out, Bytes{static_cast<std::uint8_t>(stitch_count), static_cast<std::uint8_t>(stitch_count >> 8)}});
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

test::Conversion Convert(const Bytes& design) { return RunConverter(ConvertPcs, 0, "design.pcs", design); }

// The records before the end record, which every accepted design has last.
std::vector<StitchRecord> Body(const test::Conversion& c) {
  EXPECT_EQ(c.error, 0);
  if (c.records.empty()) return {};
  EXPECT_EQ(c.records.back(), (StitchRecord{0xF8, 0, 0}));
  return {c.records.begin(), c.records.end() - 1};
}

using Records = std::vector<StitchRecord>;

TEST(ConvertPcs, TheHoopByteChoosesTheStartPoint) {
  struct Case {
    std::uint8_t hoop;
    StitchRecord first_move;  // to the position (500, 500)
  };
  const Case cases[] = {
      {kSmallHoop, {0x80, 100, 100}},  // from (400, 400)
      {kLargeHoop, {0xE0, 75, 100}},   // from (600, 575)
      {0, {0xE0, 75, 100}},
      {0xFF, {0xE0, 75, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Body(Convert(Pcs(c.hoop, {Record(Raw(500), Raw(500))}))), Records{c.first_move}) << int{c.hoop};
  }
}

TEST(ConvertPcs, AFirstMoveFromTheSmallHoopStartIsCutIntoJumpsAndAStitch) {
  // Raw (0, 0) is followed by another stitch here, so it is part of the design.
  const Records body = Body(Convert(Pcs(kSmallHoop, {Record(0, 0), Record(Raw(5), 0)})));
  EXPECT_EQ(body, (Records{{0xE1, 127, 127}, {0xE1, 127, 127}, {0xE1, 127, 127}, {0xE0, 19, 19}, {0xC0, 0, 5}}));
}

TEST(ConvertPcs, ScalesPositionsWithHalvesToEven) {
  struct Case {
    std::int32_t raw_offset;  // from the small hoop's start
    StitchRecord move;
  };
  const Case cases[] = {
      {768, {0xC0, 0, 5}},     // exactly 5
      {384, {0xC0, 0, 2}},     // 2.5 -> 2
      {1152, {0xC0, 0, 8}},    // 7.5 -> 8
      {-384, {0xE0, 0, 2}},    // -2.5 -> -2
      {-1152, {0xE0, 0, 8}},   // -7.5 -> -8
      {230, {0xC0, 0, 1}},     // 1.497 -> 1
      {231, {0xC0, 0, 2}},     // 1.504 -> 2
  };
  for (const Case& c : cases) {
    const Bytes design = Pcs(kSmallHoop, {Record(Raw(400) + c.raw_offset, Raw(400))});
    EXPECT_EQ(Body(Convert(design)), Records{c.move}) << c.raw_offset;
  }
}

TEST(ConvertPcs, AMoveToTheSamePointWritesNothing) {
  const Bytes design = Pcs(kSmallHoop, {Record(Raw(410), Raw(400)), Record(Raw(410), Raw(400)),
                                        Record(Raw(410) + 76, Raw(400) - 76),  // rounds to the same point
                                        Record(Raw(420), Raw(400))});
  EXPECT_EQ(Body(Convert(design)), (Records{{0xC0, 0, 10}, {0xC0, 0, 10}}));
}

TEST(ConvertPcs, AComponentBeyondOneMetreIsDroppedButThePositionAdvances) {
  const Bytes design = Pcs(kSmallHoop, {Record(Raw(400 + 20000), Raw(410)), Record(Raw(400 + 20005), Raw(410))});
  EXPECT_EQ(Body(Convert(design)), (Records{{0xA0, 10, 0}, {0xC0, 0, 5}}));
}

TEST(ConvertPcs, ColourChangesGiveThreadCodes) {
  {
    // A change in front of everything names the first colour and writes no record.
    const auto c = Convert(Pcs(kSmallHoop, {ColorChange(4), Record(Raw(410), Raw(400)), ColorChange(7),
                                            Record(Raw(420), Raw(400))}));
    EXPECT_EQ(Body(c), (Records{{0xC0, 0, 10}, {0xE8, 0, 0}, {0xC0, 0, 10}}));
    EXPECT_EQ(c.codes, (ThreadCodes{4, 7}));
  }
  {
    // A design that starts with stitches begins with colour 0.
    const auto c = Convert(Pcs(kSmallHoop, {Record(Raw(410), Raw(400)), ColorChange(9), Record(Raw(420), Raw(400))}));
    EXPECT_EQ(Body(c), (Records{{0xC0, 0, 10}, {0xE8, 0, 0}, {0xC0, 0, 10}}));
    EXPECT_EQ(c.codes, (ThreadCodes{0, 9}));
  }
  {
    // Only the index byte counts: the rest of the position is ignored.
    const auto c = Convert(Pcs(kSmallHoop, {Record(0x12345605, 0x7777, kColorChange), Record(Raw(410), Raw(400))}));
    EXPECT_EQ(c.codes, (ThreadCodes{5}));
  }
}

TEST(ConvertPcs, ThreadCodesStopAt255ButEveryChangeIsWritten) {
  std::vector<Bytes> records;
  for (int i = 0; i < 300; ++i) {
    records.push_back(ColorChange(static_cast<std::uint8_t>(i)));
    records.push_back(Record(Raw(410 + i % 2 * 10), Raw(400)));
  }
  const auto c = Convert(Pcs(kSmallHoop, records));
  ASSERT_EQ(c.codes.size(), 255u);
  EXPECT_EQ(c.codes.front(), 0);
  EXPECT_EQ(c.codes.back(), 254);
  const Records body = Body(c);
  EXPECT_EQ(std::count(body.begin(), body.end(), StitchRecord{0xE8, 0, 0}), 299);
}

TEST(ConvertPcs, JumpRecordsAreWrittenAsJumpsOnEveryPiece) {
  const Bytes design = Pcs(kSmallHoop, {Record(0, 0, kJump), Record(Raw(5), 0, kJump), Record(Raw(10), 0)});
  EXPECT_EQ(Body(Convert(design)),
            (Records{{0xE1, 127, 127}, {0xE1, 127, 127}, {0xE1, 127, 127}, {0xE1, 19, 19},  // the jump
                     {0xC1, 0, 5},                                                         // a short jump
                     {0xC0, 0, 5}}));
}

TEST(ConvertPcs, TheStitchCountIsIgnoredAndTheRecordsRunToTheEnd) {
  for (const std::uint16_t count : {0, 1, 2, 100}) {
    const Bytes design =
        Pcs(kSmallHoop, {Record(Raw(410), Raw(400)), Record(Raw(420), Raw(400)), Record(Raw(430), Raw(400))}, 2,
            count);
    EXPECT_EQ(Body(Convert(design)).size(), 3u) << count;
  }
}

TEST(ConvertPcs, ATrailingRunAtTheHoopCornerIsDropped) {
  {
    const auto c = Convert(Pcs(kSmallHoop, {Record(Raw(410), Raw(400)), Record(Raw(420), Raw(400)), Record(0, 0),
                                            Record(0, 0, kJump)}));
    EXPECT_EQ(Body(c), (Records{{0xC0, 0, 10}, {0xC0, 0, 10}}));
  }
  {
    // In the middle of a design the corner is a position like any other,
    // reached once, with the kind of the first record of the run.
    const auto c = Convert(Pcs(kSmallHoop, {Record(Raw(10), Raw(10)), Record(0, 0, kJump), Record(0, 0),
                                            Record(Raw(10), Raw(10))}));
    EXPECT_EQ(Body(c), (Records{{0xE1, 127, 127}, {0xE1, 127, 127}, {0xE1, 127, 127}, {0xE0, 9, 9},
                                {0xE1, 10, 10}, {0x80, 10, 10}}));
  }
  {
    // A colour change ends the run too: the stitches before it are kept.
    const auto c = Convert(Pcs(kSmallHoop, {Record(Raw(5), Raw(5)), Record(0, 0), ColorChange(2), Record(0, 0)}));
    const Records body = Body(c);
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[body.size() - 2], (StitchRecord{0xE0, 5, 5}));
    EXPECT_EQ(body.back(), (StitchRecord{0xE8, 0, 0}));
  }
}

TEST(ConvertPcs, ReadsRecordsAcrossBlocksAndBehindALargeColourTable) {
  // 4000 records are more than one block of 3200; the colour table shifts
  // every record off the block grid of the file.
  std::vector<Bytes> records;
  for (int i = 0; i < 4000; ++i) records.push_back(Record(Raw(410 + i % 2 * 10), Raw(400)));
  const auto c = Convert(Pcs(kSmallHoop, records, 1000));
  const Records body = Body(c);
  ASSERT_EQ(body.size(), 4000u);
  for (std::size_t i = 1; i < body.size(); ++i) {
    ASSERT_EQ(body[i], (StitchRecord{static_cast<std::uint8_t>(i % 2 ? 0xC0 : 0xE0), 0, 10})) << i;
  }
}

TEST(ConvertPcs, ATrailingPieceShorterThanARecordIsIgnored) {
  const Bytes design = Cat({Pcs(kSmallHoop, {Record(Raw(410), Raw(400))}), Bytes{1, 2, 3, 4, 5, 6, 7, 8}});
  EXPECT_EQ(Body(Convert(design)), (Records{{0xC0, 0, 10}}));
}

TEST(ConvertPcs, RefusesFilesWithoutStitches) {
  const Bytes cases[] = {
      {},
      {0x32},
      {0x32, kSmallHoop, 0x02},
      Pcs(kSmallHoop, {}),
      Pcs(kSmallHoop, {ColorChange(1), ColorChange(2)}),
      Cat({Bytes{0x32, kSmallHoop, 0xFF, 0xFF, 1, 0}, Record(Raw(410), Raw(400))}),  // a table larger than the file
  };
  for (const Bytes& design : cases) {
    const auto c = Convert(design);
    EXPECT_EQ(c.error, 1) << design.size();
    EXPECT_FALSE(c.output_exists) << design.size();
  }
}

TEST(ConvertPcs, DoesNothingForAMissingFileOrASetFlag) {
  test::ExpectRefusesWithFlagSet(ConvertPcs, 0, "d.pcs", Pcs(kSmallHoop, {Record(Raw(410), Raw(400))}));
}

}  // namespace
}  // namespace fenwix
