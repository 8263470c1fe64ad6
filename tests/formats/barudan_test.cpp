/*
 * Tests for ConvertBarudan. Each test builds a file from bytes with Cat and Repeat, runs the
 * converter through RunConverter with a variant number and a file name, and checks the error code,
 * the stitch records produced and whether an output exists. The records are three-byte triples,
 * copied unchanged up to the first end record, with an end appended when none is found. The
 * variant decides how many header bytes come before the first record. Only the .dat variant is
 * checked for the content of other formats, which it turns away with error 1 and no output.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using test::RunConverter;

// Variant numbers passed as the second argument of RunConverter. The start-offset test expects an
// unknown number such as 42 to use the same 512-byte header as kDsb.
constexpr std::uint8_t kDsb = 1;
constexpr std::uint8_t kUxy = 6;
constexpr std::uint8_t kDat = 7;
constexpr std::uint8_t kT03 = 9;

// The end record, expected as the last record of every converted design.
constexpr StitchRecord kEnd{0xF8, 0, 0};

struct CopyCase {
  const char* what;
  Bytes records;
  std::vector<StitchRecord> expected;
};

TEST(ConvertBarudan, CopiesRecordsUnchangedUpToTheFirstEnd) {
  // In the last case the file has four record bytes, so only one full triple is read and the lone
  // 0xF8 is not taken as an end.
  const CopyCase cases[] = {
      {"end record ends the design", {0x80, 5, 3, 0xF8, 0, 0, 0x80, 9, 9}, {{0x80, 5, 3}, kEnd}},
      {"kind 0x98 without sign bits", {0xC0, 5, 3, 0x98, 0, 0, 0x80, 9, 9}, {{0xC0, 5, 3}, {0x98, 0, 0}}},
      {"kind 0x98 with a move", {0x80, 5, 3, 0xB8, 1, 2, 0x80, 9, 9}, {{0x80, 5, 3}, {0xB8, 1, 2}}},
      {"missing end is appended", {0xA0, 5, 3, 0x88, 0, 0, 0x80, 1, 1}, {{0xA0, 5, 3}, {0x88, 0, 0}, {0x80, 1, 1}, kEnd}},
      {"zero move keeps its flag byte", {0x80, 0, 0, 0x80, 5, 5}, {{0x80, 0, 0}, {0x80, 5, 5}, kEnd}},
      {"needle kinds and prefix copied", {0x92, 0, 0, 0x89, 0, 0, 0xE1, 7, 7}, {{0x92, 0, 0}, {0x89, 0, 0}, {0xE1, 7, 7}, kEnd}},
      {"trailing partial record ignored", {0x80, 5, 3, 0xF8}, {{0x80, 5, 3}, kEnd}},
  };
  for (const CopyCase& c : cases) {
    // 512 zero bytes fill the .dsb header in front of the records under test.
    const auto result = RunConverter(ConvertBarudan, kDsb, "a.dsb", Cat({Repeat(0, 512), c.records}));
    EXPECT_EQ(result.error, 0) << c.what;
    EXPECT_EQ(result.records, c.expected) << c.what;
  }
}

TEST(ConvertBarudan, EachVariantStartsAtItsOwnRecordOffset) {
  // Headers of end records: a record start inside the header would end the design at once.
  struct StartCase {
    std::uint8_t variant;
    const char* name;
    std::size_t header;
  };
  const StartCase cases[] = {
      {kDsb, "a.dsb", 512}, {kUxy, "a.uxy", 256}, {kT03, "a.t03", 12}, {kDat, "a.dat", 0}, {42, "a.xyz", 512},
  };
  const Bytes records = {0xE0, 4, 4, 0x80, 2, 6};
  for (const StartCase& c : cases) {
    // The header is filled with 0xF8 bytes. A .dat file has no header, so its records start at
    // byte 0.
    const auto result = RunConverter(ConvertBarudan, c.variant, c.name, Cat({Repeat(0xF8, c.header), records}));
    EXPECT_EQ(result.error, 0) << c.name;
    EXPECT_EQ(result.records, (std::vector<StitchRecord>{{0xE0, 4, 4}, {0x80, 2, 6}, kEnd})) << c.name;
  }
}

TEST(ConvertBarudan, ReadsDesignsLongerThanOneBlock) {
  // 9600 records fill exactly one read block; the records after it still count.
  Bytes records;
  // 9601 records alternate between 0x80 (even i) and 0xC0 (odd i). Index 9599 is therefore 0xC0,
  // the last record of the first block, and index 9600 is 0x80, the first record after it. Adding
  // the end record gives 9602.
  for (int i = 0; i < 9601; ++i) {
    const Bytes r = {static_cast<std::uint8_t>(i % 2 ? 0xC0 : 0x80), 1, 0};
    records.insert(records.end(), r.begin(), r.end());
  }
  records.insert(records.end(), {0xF8, 0, 0});
  const auto result = RunConverter(ConvertBarudan, kT03, "a.t03", Cat({Repeat(0, 12), records}));
  ASSERT_EQ(result.error, 0);
  ASSERT_EQ(result.records.size(), 9602u);
  EXPECT_EQ(result.records[9599], (StitchRecord{0xC0, 1, 0}));
  EXPECT_EQ(result.records[9600], (StitchRecord{0x80, 1, 0}));
  EXPECT_EQ(result.records.back(), kEnd);
}

// 256 bytes of another machine's header, then its three-byte records.
Bytes OtherDatHeader() {
  Bytes header;
  for (int i = 0; i < 85; ++i) header.insert(header.end(), {0x00, 0x40, 0x20});
  header.push_back(0x00);
  return header;
}

struct DatCase {
  const char* what;
  Bytes file;
  bool foreign;
};

TEST(ConvertBarudan, TurnsAwayDatFilesOfOtherFormats) {
  // The first case is foreign only because three things hold together: the flag byte at index 3
  // lacks bit 7, the length is a multiple of 6, and the byte at index 5 is zero. Changing any one
  // of them turns it back into a design. A first byte without bit 7 is foreign on its own.
  const DatCase cases[] = {
      {"second flag byte without bit 7, length 12, byte 5 zero",
       {0x80, 5, 5, 0x00, 7, 0x00, 0x80, 1, 1, 0xF8, 0, 0}, true},
      {"the same with bit 7 in the second flag byte",
       {0x80, 5, 5, 0x80, 7, 0x00, 0x80, 1, 1, 0xF8, 0, 0}, false},
      {"the same with byte 5 not zero", {0x80, 5, 5, 0x00, 7, 0x01, 0x80, 1, 1, 0xF8, 0, 0}, false},
      {"length not a multiple of 6", {0x80, 5, 5, 0x00, 7, 0x00, 0xF8, 0, 0}, false},
      {"shorter than six bytes", {0x80, 5, 5}, false},
      // Bit 7 missing from the first flag byte: a header of another format,
      // which read as records would draw a line of 85 long stitches.
      {"first byte without bit 7, length not a multiple of 6", Cat({OtherDatHeader(), {0x3A, 0x01, 0x7F}}), true},
      {"first byte without bit 7, short", {0x05, 5, 5}, true},
  };
  for (const DatCase& c : cases) {
    const auto result = RunConverter(ConvertBarudan, kDat, "a.dat", c.file);
    // Foreign files give error 1 and no output file. All other files give error 0 with an output.
    EXPECT_EQ(result.error, c.foreign ? 1 : 0) << c.what;
    EXPECT_EQ(result.output_exists, !c.foreign) << c.what;
  }
}

TEST(ConvertBarudan, OnlyDatFilesAreTestedForForeignContent) {
  // The shape of a foreign .dat after a .t03 header is an ordinary design.
  const Bytes file = Cat({Repeat(0, 12), {0x80, 5, 5, 0x00, 7, 0x00, 0x80, 1, 1, 0xF8, 0, 0}});
  // After the 12-byte .t03 header, the same 12 bytes read as four records: {0x80,5,5}, {0x00,7,0},
  // {0x80,1,1} and the end, with no foreign check.
  const auto result = RunConverter(ConvertBarudan, kT03, "a.t03", file);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.records.size(), 4u);
}

TEST(ConvertBarudan, RefusesASetFlag) {
  // The .dsb file needs its 512-byte header so that a record is present, while the .dat file needs
  // none.
  test::ExpectRefusesWithFlagSet(ConvertBarudan, kDsb, "a.dsb", Cat({Repeat(0, 512), {0x80, 5, 5}}));
  test::ExpectRefusesWithFlagSet(ConvertBarudan, kDat, "a.dat", {0x80, 5, 5});
}

}  // namespace
}  // namespace fenwix
