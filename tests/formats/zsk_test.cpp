/*
 * Checks the ZSK converter and the .dsz pre-pass that feeds it. Input records are three bytes: two
 * magnitudes and a command byte whose 0x20 and 0x40 bits are signs. Each output record leads with
 * the command and keeps the magnitudes in input order. The variant code picks how many header
 * bytes are skipped before the first record. Command 0x93 reads the record after it, even when
 * that record starts the next read block. ExtractDszRecords copies bare records from behind a
 * .dsz's 512-byte header. The preview test chains both steps.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using test::RunConverter;

// Variant codes passed to the converters. EachVariantStartsAtItsOwnRecordOffset pairs each code
// with its header size.
constexpr std::uint8_t kDsz = 3;
constexpr std::uint8_t kFxy = 5;
constexpr std::uint8_t kT04 = 10;
constexpr std::uint8_t kT05 = 11;

// Appended when the records run out without an end command.
constexpr StitchRecord kEnd{0xF8, 0, 0};
// A stitch that gives every design a size, so the stitch file is accepted.
const Bytes kMove = {0x05, 0x03, 0x80};
// The input bytes 05 03 80 become command 0x80 followed by 5 and 3. This shows the command byte
// moving to the front.
constexpr StitchRecord kMoveRecord{0x80, 5, 3};

struct TranslateCase {
  const char* what;
  Bytes records;  // after the leading move
  std::vector<StitchRecord> expected;  // after the leading move's record
};

// In the 0x93 rows, a following 0x85, 0x87, 0x89 or other command record is consumed and picks the
// change written. A following stitch, end or nothing gives 0xEF, and that next record is then read
// in its own turn.
TEST(ConvertZsk, TranslatesCommandsAndSigns) {
  const TranslateCase cases[] = {
      {"zero stitch", {0, 0, 0x80}, {{0xE0, 0, 0}, kEnd}},
      {"unknown command without a move is dropped", {0, 0, 0x92}, {kEnd}},
      {"unknown command with a move is a stitch", {5, 0, 0x92}, {{0xA0, 5, 0}, kEnd}},
      {"command byte without bit 7 moving", {5, 5, 0x05}, {{0x80, 5, 5}, kEnd}},
      {"both signs", {10, 20, 0xE0}, {{0xE0, 10, 20}, kEnd}},
      {"0x20 is the sign of dY", {10, 20, 0xA0}, {{0xC0, 10, 20}, kEnd}},
      {"0x40 is the sign of dX", {10, 20, 0xC0}, {{0xA0, 10, 20}, kEnd}},
      {"jump", {7, 8, 0x81}, {{0x81, 7, 8}, kEnd}},
      {"needles in pairs", {0, 0, 0x82, 0, 0, 0x83, 0, 0, 0x85, 1, 2, 0x8E, 0, 0, 0x8F},
       {{0xE8, 0, 0}, {0xE8, 0, 0}, {0xE9, 0, 0}, {0x8E, 1, 2}, {0xEE, 0, 0}, kEnd}},
      {"markers", {0, 0, 0x9B, 0, 0, 0x9C}, {{0xE7, 0, 0}, {0xE7, 0, 0}, kEnd}},
      {"end with its move; nothing after it is read", {2, 3, 0x90, 5, 5, 0x80}, {{0x98, 2, 3}}},
      {"0x91 ends too", {0, 0, 0xD1, 5, 5, 0x80}, {kEnd}},
      // Command 0x93 and the record after it.
      {"0x93 then 0x85: needle 8, the 0x85 consumed", {0, 0, 0x93, 0, 0, 0x85}, {{0xF0, 0, 0}, kEnd}},
      {"0x93 then 0x87: needle 9, consumed", {0, 0, 0x93, 0, 0, 0x87}, {{0xF1, 0, 0}, kEnd}},
      {"0x93 then 0x89: bank prefix and needle 10", {0, 0, 0x93, 0, 0, 0x89},
       {{0x92, 0, 0}, {0xE8, 0, 0}, kEnd}},
      {"0x93 then another command: plain change, consumed", {0, 0, 0x93, 0, 0, 0x8B}, {{0xE8, 0, 0}, kEnd}},
      {"0x93 then a stitch: needle 7, the stitch follows", {0, 0, 0x93, 5, 5, 0x80},
       {{0xEF, 0, 0}, {0x80, 5, 5}, kEnd}},
      {"0x93 then an end: needle 7, then the end", {0, 0, 0x93, 0, 0, 0x90}, {{0xEF, 0, 0}, kEnd}},
      {"0x93 as the last record", {0, 0, 0x93}, {{0xEF, 0, 0}, kEnd}},
      {"0x93 keeps its own move; the consumed move is dropped", {2, 3, 0xB3, 7, 7, 0xC5},
       {{0xD0, 2, 3}, kEnd}},
      {"0x93 then 0x93 then 0x85", {0, 0, 0x93, 0, 0, 0x93, 0, 0, 0x85}, {{0xEF, 0, 0}, {0xF0, 0, 0}, kEnd}},
      {"0x93 then 0x91: needle 7, then the end", {0, 0, 0x93, 0, 0, 0xD1, 1, 1, 0x80}, {{0xEF, 0, 0}, kEnd}},
      {"the consumed record's move is dropped, the one after it read", {0, 0, 0x93, 4, 4, 0xD9, 1, 1, 0x80},
       {{0xE8, 0, 0}, {0x80, 1, 1}, kEnd}},
  };
  for (const TranslateCase& c : cases) {
    // kDsz starts reading at offset 0, because a .dsz's header is removed by the pre-pass, not
    // here.
    const auto result = RunConverter(ConvertZsk, kDsz, "a.tmp", Cat({kMove, c.records}));
    EXPECT_EQ(result.error, 0) << c.what;
    std::vector<StitchRecord> expected = {kMoveRecord};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(result.records, expected) << c.what;
  }
}

TEST(ConvertZsk, EachVariantStartsAtItsOwnRecordOffset) {
  // Headers of end commands: a record start inside one would end the design at once.
  struct StartCase {
    std::uint8_t variant;
    const char* name;
    std::size_t header;
  };
  // Variant 42 is unknown. Like kDsz, it reads records from offset 0.
  const StartCase cases[] = {
      {kDsz, "a.tmp", 0}, {kFxy, "a.fxy", 256}, {kT04, "a.t04", 12}, {kT05, "a.t05", 12}, {42, "a.xyz", 0},
  };
  for (const StartCase& c : cases) {
    // The header is all 0x90 end commands. A read that started inside it would end the design
    // before kMove, so the expected move stitch would be missing.
    const auto result =
        RunConverter(ConvertZsk, c.variant, c.name, Cat({Repeat(0x90, c.header), kMove, {4, 4, 0x80}}));
    EXPECT_EQ(result.error, 0) << c.name;
    EXPECT_EQ(result.records, (std::vector<StitchRecord>{kMoveRecord, {0x80, 4, 4}, kEnd})) << c.name;
  }
}

// The last record of the first full read block is a 0x93; its next record is
// the first of the second block and must come from the file.
struct BoundaryCase {
  const char* what;
  Bytes after;  // the records from the start of the second block
  std::vector<StitchRecord> expected;  // from the 0x93's record on
};

TEST(ConvertZsk, LooksAheadAcrossABlockBoundary) {
  // The test builds exactly one block of records after the header. This puts the 0x93 in the
  // block's last slot.
  constexpr std::size_t kRecordsPerBlock = kBlockSize / kRecordSize;
  const BoundaryCase cases[] = {
      {"consumed: the second block starts after it", {0, 0, 0x85, 3, 4, 0x80},
       {{0xF0, 0, 0}, {0x80, 3, 4}, kEnd}},
      {"consumed with a prefix", {0, 0, 0x89, 3, 4, 0x80}, {{0x92, 0, 0}, {0xE8, 0, 0}, {0x80, 3, 4}, kEnd}},
      {"an end command is not consumed and ends the design", {0, 0, 0x90, 3, 4, 0x80}, {{0xEF, 0, 0}, kEnd}},
      {"not consumed: translated in its turn", {5, 5, 0x80, 3, 4, 0x80},
       {{0xEF, 0, 0}, {0x80, 5, 5}, {0x80, 3, 4}, kEnd}},
      {"the file ends at the boundary", {}, {{0xEF, 0, 0}, kEnd}},
      {"a partial record after the boundary", {0, 0}, {{0xEF, 0, 0}, kEnd}},
  };
  struct Layout {
    std::uint8_t variant;
    const char* name;
    std::size_t header;
  };
  // The three header sizes move the boundary to different file offsets. In each layout it still
  // falls right after the 0x93.
  for (const Layout layout : {Layout{kDsz, "a.tmp", 0}, Layout{kT04, "a.t04", 12}, Layout{kFxy, "a.fxy", 256}}) {
    for (const BoundaryCase& c : cases) {
      Bytes file = Cat({Repeat(0x90, layout.header), kMove});
      // The loop runs from 1 to kRecordsPerBlock - 2, which adds kRecordsPerBlock - 2 zero
      // stitches. With kMove before them and the 0x93 after, that fills kRecordsPerBlock records,
      // as the next assertion checks.
      for (std::size_t i = 1; i + 1 < kRecordsPerBlock; ++i) file.insert(file.end(), {0, 0, 0x80});
      file.insert(file.end(), {0, 0, 0x93});
      ASSERT_EQ(file.size(), layout.header + kBlockSize);
      file = Cat({file, c.after});
      const auto result = RunConverter(ConvertZsk, layout.variant, layout.name, file);
      ASSERT_EQ(result.error, 0) << layout.name << ": " << c.what;
      // Outputs 0 to kRecordsPerBlock - 2 are the move and the zero stitches. The 0x93's own
      // output begins at index kRecordsPerBlock - 1, where tail starts.
      ASSERT_GE(result.records.size(), kRecordsPerBlock - 1) << layout.name << ": " << c.what;
      EXPECT_EQ(result.records[0], kMoveRecord);
      // The last zero stitch is 0xE0, because a zero move gets both sign bits.
      EXPECT_EQ(result.records[kRecordsPerBlock - 2], (StitchRecord{0xE0, 0, 0}));
      const std::vector<StitchRecord> tail(result.records.begin() + (kRecordsPerBlock - 1), result.records.end());
      EXPECT_EQ(tail, c.expected) << layout.name << ": " << c.what;
    }
  }
}

TEST(ConvertZsk, RefusesASetFlag) {
  test::ExpectRefusesWithFlagSet(ConvertZsk, kFxy, "a.fxy", Cat({Repeat(0, 256), kMove}));
  // The pre-pass is refused the same way, here with its 512-byte header in front.
  test::ExpectRefusesWithFlagSet(ExtractDszRecords, kDsz, "a.dsz", Cat({Repeat(0, 512), kMove}));
}

// The .dsz pre-pass: bare ZSK records after the 512-byte header.
Bytes ExtractedRecords(const Bytes& design) {
  // Runs the pre-pass by itself into a fresh work file, then returns every byte it wrote there.
  DesignFile input(design);
  WorkFile records = NewWorkFile();
  WorkBuffer work;
  ThreadCodes codes;
  ErrorFlag error = 0;
  ExtractDszRecords(input, records, kDsz, work, codes, error);
  EXPECT_EQ(error, 0);
  return Bytes(records.bytes().begin(), records.bytes().end());
}

// More records than one read block holds.
Bytes LongRun() {
  Bytes records;
  // The middle byte follows i, so records differ from one another while every one stays a plain
  // stitch.
  for (int i = 0; i < 9601; ++i) records.insert(records.end(), {1, static_cast<std::uint8_t>(i), 0x80});
  return records;
}

struct ExtractCase {
  const char* what;
  Bytes design;
  Bytes expected;
};

TEST(ExtractDszRecords, CopiesRecordsUpToTheFirstEndCommand) {
  // If the header were read, its first record 91 91 91 would be copied as an end. The "no records
  // at all" case expects 00 00 91, which tells the two apart.
  const Bytes header = Repeat(0x91, 512);  // never read: it is all end commands
  // The end record itself is copied. When none is found, 00 00 91 is appended, and a trailing
  // partial record is dropped.
  const ExtractCase cases[] = {
      {"end copied, the rest dropped", Cat({header, {5, 3, 0x80, 2, 2, 0x90, 9, 9, 0x80}}), {5, 3, 0x80, 2, 2, 0x90}},
      {"end command with sign bits", Cat({header, {5, 3, 0x80, 2, 2, 0xF1, 9, 9, 0x80}}), {5, 3, 0x80, 2, 2, 0xF1}},
      {"0x93 then an end command still ends the copy", Cat({header, {0, 0, 0x93, 0, 0, 0x90, 9, 9, 0x80}}),
       {0, 0, 0x93, 0, 0, 0x90}},
      {"missing end appended, partial record dropped", Cat({header, {5, 3, 0x80, 1}}), {5, 3, 0x80, 0, 0, 0x91}},
      {"end in the second block", Cat({header, LongRun(), {0, 0, 0x90, 7, 7, 0x80}}), Cat({LongRun(), {0, 0, 0x90}})},
      {"no records at all", header, {0, 0, 0x91}},
      {"shorter than its header", Repeat(0, 100), {0, 0, 0x91}},
  };
  for (const ExtractCase& c : cases) EXPECT_EQ(ExtractedRecords(c.design), c.expected) << c.what;
}

// The records include a 0x93 followed by 0x89, the case that writes a bank prefix and a change.
TEST(ConvertDsz, PreviewsThroughBothSteps) {
  // A 10 x 5 mm box with a change to needle 10 half way.
  const Bytes records = {0, 100, 0x80, 50, 0, 0x80, 0, 0, 0x93, 0, 0, 0x89,
                         0, 100, 0xC0, 50, 0, 0xA0, 0, 0, 0x90};
  const test::Preview preview = test::PreviewBytes("box.dsz", Cat({Repeat(0, 512), records}));
  ASSERT_TRUE(preview.result.ok) << preview.result.failure;
  const DesignInfo& info = preview.result.output.info;
  EXPECT_EQ(info.Width(), 100);
  EXPECT_EQ(info.Height(), 50);
  EXPECT_EQ(info.StitchCount, 6);  // the bank prefix is not a stitch

  // A .dsz with nothing after its header is no design.
  EXPECT_FALSE(test::PreviewBytes("empty.dsz", Repeat(0, 512)).result.ok);
}

}  // namespace
}  // namespace fenwix
