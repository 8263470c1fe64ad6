#include <gtest/gtest.h>

#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::TajimaRecord;
using Records = std::vector<StitchRecord>;

constexpr std::uint8_t kDst = 0;
constexpr std::uint8_t kTap = 2;
constexpr std::uint8_t kExy = 4;
constexpr std::uint8_t kT01 = 8;

const Bytes kStitch = TajimaRecord(10, 0);         // a stitch 10 to the right
const Bytes kEnd = {0x00, 0x00, 0xF3};
const StitchRecord kStitchOut{0xC0, 0, 10};
const StitchRecord kEndOut{0xF8, 0, 0};
const StitchRecord kMarkerOut{0xE7, 0, 0};

// A .dst: the 512-byte header, then the records.
test::Conversion ConvertDst(const Bytes& records) {
  return test::RunConverter(ConvertTajima, kDst, "d.dst", Cat({Bytes(512, 0x20), records}));
}

TEST(TajimaRecordDecoding, BalancedTernaryDigitsAndCommands) {
  struct Case {
    Bytes record;
    Records expected;  // written between two plain stitches
  };
  const Case cases[] = {
      {TajimaRecord(121, -121), {{0xC0, 121, 121}}},
      {TajimaRecord(-40, 40), {{0xA0, 40, 40}}},
      {TajimaRecord(0, 0), {{0xE0, 0, 0}}},                 // 00 00 03: zero-length stitch
      {{0x00, 0x00, 0x43}, {}},                              // unlisted command, no move: dropped
      {{0x01, 0x00, 0x43}, {{0xC0, 0, 1}}},                  // unlisted command with a move: stitch
      {{0x03, 0x00, 0x03}, {}},                              // +1 and -1 both set: skipped
      {{0x00, 0x00, 0x87}, {{0xC1, 0, 81}}},                 // jump +81
      {TajimaRecord(3, 5, 0xC3), {{0x88, 5, 3}}},            // colour change with its own move
      {{0x00, 0x00, 0x3F}, {}},                              // +-81 pairs cancel: nothing moves
  };
  for (const Case& c : cases) {
    const test::Conversion out = ConvertDst(Cat({kStitch, c.record, kStitch, kEnd}));
    ASSERT_EQ(out.error, 0);
    Records expected{kStitchOut};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(kStitchOut);
    expected.push_back(kEndOut);
    EXPECT_EQ(out.records, expected) << "record " << int(c.record[0]) << " " << int(c.record[1]) << " "
                                     << int(c.record[2]);
  }
}

TEST(TajimaRecordDecoding, EndRecordEndsTheDesign) {
  // Bytes after 00 00 F3 are never read.
  EXPECT_EQ(ConvertDst(Cat({kStitch, kStitch, kEnd, kStitch})).records, (Records{kStitchOut, kStitchOut, kEndOut}));
  // No end record: one is written.
  EXPECT_EQ(ConvertDst(Cat({kStitch, kStitch})).records, (Records{kStitchOut, kStitchOut, kEndOut}));
  // An invalid record with the end command still ends the design, without an end record.
  EXPECT_EQ(ConvertDst(Cat({kStitch, kStitch, {0x03, 0x00, 0xF3}, kStitch})).records,
            (Records{kStitchOut, kStitchOut}));
}

TEST(TajimaMarkers, MarkTheStartOfAJumpRun) {
  const Bytes jump = TajimaRecord(20, 0, 0x83);
  const StitchRecord jump_out{0xC1, 0, 20};
  struct Case {
    const char* what;
    Bytes records;
    Records expected;
  };
  const Case cases[] = {
      {"three jumps", Cat({kStitch, jump, jump, jump, kStitch, kEnd}),
       {kStitchOut, kMarkerOut, jump_out, jump_out, jump_out, kStitchOut, kEndOut}},
      {"a single jump", Cat({kStitch, jump, kStitch, kEnd}), {kStitchOut, jump_out, kStitchOut, kEndOut}},
      {"jumps at the very start", Cat({jump, jump, kStitch, kEnd}), {jump_out, jump_out, kStitchOut, kEndOut}},
      {"a jump and its undoing", Cat({kStitch, TajimaRecord(13, -1, 0x83), TajimaRecord(-13, 1, 0x83), kStitch, kEnd}),
       {kStitchOut, kMarkerOut, kStitchOut, kEndOut}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = ConvertDst(c.records);
    EXPECT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.records, c.expected) << c.what;
  }
}

TEST(TajimaMarkers, AMarkerRightAfterAFullBlockCutsTheFile) {
  // 9599 stitches, then two jumps: the first jump fills the write area
  // (record 9600), which goes out; the second one starts a run, so the first
  // is taken back from the file, and marker and jump are written again.
  Bytes records;
  for (int i = 0; i < 9599; ++i) {
    const Bytes r = TajimaRecord(i % 2 ? 1 : -1, 0);
    records.insert(records.end(), r.begin(), r.end());
  }
  records = Cat({records, TajimaRecord(5, 0, 0x83), TajimaRecord(5, 0, 0x83), kStitch, kEnd});
  const test::Conversion out = ConvertDst(records);
  ASSERT_EQ(out.error, 0);
  ASSERT_EQ(out.records.size(), 9599u + 5u);
  EXPECT_EQ(out.records[9598], (StitchRecord{0xE0, 0, 1}));  // dx = -1
  EXPECT_EQ(out.records[9599], kMarkerOut);
  EXPECT_EQ(out.records[9600], (StitchRecord{0xC1, 0, 5}));
  EXPECT_EQ(out.records[9601], (StitchRecord{0xC1, 0, 5}));
}

TEST(TajimaVariants, HeaderSizes) {
  const Bytes body = Cat({kStitch, TajimaRecord(0, 7), kEnd});
  const Records expected{kStitchOut, {0xA0, 7, 0}, kEndOut};  // dx = 0 carries its sign bit
  struct Case {
    std::uint8_t variant;
    const char* name;
    std::size_t header;
  };
  for (const Case& c : {Case{kDst, "a.dst", 512}, Case{kTap, "a.tap", 0}, Case{kExy, "a.exy", 256},
                        Case{kT01, "a.t01", 12}, Case{99, "a.dst", 512}}) {
    // Header bytes that would decode as records if read.
    const test::Conversion out =
        test::RunConverter(ConvertTajima, c.variant, c.name, Cat({Bytes(c.header, 0x21), body}));
    EXPECT_EQ(out.error, 0) << c.name;
    EXPECT_EQ(out.records, expected) << c.name;
  }
}

TEST(TajimaMalformed, RefusedWithoutOutput) {
  const Bytes cases[] = {
      {},                              // empty
      {0x42},                          // one byte
      Bytes(512, 0x20),                // a header only
      Cat({Bytes(512, 0), kEnd}),      // the end alone
      Cat({Bytes(512, 0), TajimaRecord(0, 0), TajimaRecord(0, 0), kEnd}),  // no extent
  };
  for (const Bytes& design : cases) {
    const test::Conversion out = test::RunConverter(ConvertTajima, kDst, "x.dst", design);
    EXPECT_EQ(out.error, 1) << design.size();
    EXPECT_FALSE(out.output_exists) << design.size();
  }
}

TEST(TajimaMalformed, MissingDesignOrFolderCreatesNothing) {
  test::ExpectRefusesWithFlagSet(ConvertTajima, kDst, "a.dst",
                                             Cat({Bytes(512, 0x20), kStitch, kStitch, kEnd}));
}

}  // namespace
}  // namespace fenwix
