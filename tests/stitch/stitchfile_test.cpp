/*
 * Tests the stitch-file writer, finisher and scanner on in-memory files. Most tests drive a
 * StitchWriter with one WriterConfig or another, read the records back with the fixtures'
 * StitchRecords and compare the flag and magnitude bytes. The Written helper flushes the writer's
 * partly filled area by hand, so these tests see every record without FinishStitchFile's checks.
 * FinishStitchFile and ScanStitchFile tests instead build raw files with StitchFileOf, then
 * inspect the header, the file size and the error flag. WorkBuffer, WorkFile and DesignFile have
 * their own tests of zero-filling, seeking, short reads and size limits.
 */
#include "stitch/stitchfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::StitchFileBytes;
using test::StitchRecords;
using Records = std::vector<StitchRecord>;

// Joins two record lists, as in 78 copies of one record plus a last one. `a` is taken by value, so
// it is the copy that grows.
Records operator+(Records a, const Records& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs `emit` on a writer with the given configuration and returns the raw
// records as written (the file is read before finishing, so nothing is cut).
Records Written(const WriterConfig& config, const std::function<void(StitchWriter&)>& emit) {
  WorkBuffer work;
  ErrorFlag error = 0;
  WorkFile out = NewWorkFile();
  {
    StitchWriter writer(out, work, error, config);
    emit(writer);
    // Records wait in the work buffer at the area offset until a whole block goes out. The
    // `fill()` bytes still held there are written here. This needs writer.output(), so it must run
    // while the writer is still in scope.
    if (writer.fill() != 0) WriteBlock(writer.output(), work.Bytes().subspan(config.records.area_offset, writer.fill()), error);
  }
  return StitchRecords(out.bytes());
}

TEST(WorkBuffer, EveryByteReadsAsZeroUntilStored) {
  WorkBuffer work;
  // The offsets are the first byte, one in the middle, the last byte of the first block, and the
  // last 7 bytes of the whole buffer, so each Area(offset, 7) stays in range.
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1000}, kBlockSize - 1, WorkBuffer::kSize - 7}) {
    for (const std::uint8_t b : work.Area(offset, 7)) EXPECT_EQ(b, 0) << offset;
  }
  // A short read leaves the rest of the read area as it was: zero at first...
  const std::vector<std::uint8_t> five = {1, 2, 3, 4, 5};
  DesignFile first(five);
  // A request for a whole block returns a span only as long as the file holds, here 5 bytes.
  EXPECT_EQ(work.ReadIn(first, kBlockSize).size(), 5u);
  const std::span<std::uint8_t> start = work.Area(0, 3000);
  EXPECT_EQ(std::vector<std::uint8_t>(start.begin(), start.begin() + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}));
  // Bytes 5 to 2999 are 2995 bytes, and all are still zero after the 5-byte read.
  EXPECT_EQ(std::count(start.begin() + 5, start.end(), 0), 2995);
  // ...then what the earlier read left there, as a block cleared once would.
  work.Area(2000, 1)[0] = 9;
  const std::vector<std::uint8_t> two = {7, 8};
  DesignFile second(two);
  // Only 2 of the 4 requested bytes exist, so bytes 0 and 1 become 7 and 8. The 3, 4 and 5 from
  // the first read and the 9 at offset 2000 stay.
  EXPECT_EQ(work.ReadIn(second, 4).size(), 2u);
  const std::span<std::uint8_t> again = work.Area(0, 2001);
  EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.begin() + 6), (std::vector<std::uint8_t>{7, 8, 3, 4, 5, 0}));
  EXPECT_EQ(again[2000], 9);
  // A read into untouched pages beyond a page boundary.
  const std::vector<std::uint8_t> long_file(3500, 0xAB);
  DesignFile third(long_file);
  EXPECT_EQ(work.ReadIn(third, kBlockSize).size(), 3500u);
  const std::span<std::uint8_t> after = work.Area(0, 8192);
  EXPECT_EQ(std::count(after.begin(), after.begin() + 3500, 0xAB), 3500);
  // The 4692 bytes from 3500 up to 8192 were never read into, and they read as zero.
  EXPECT_EQ(std::count(after.begin() + 3500, after.end(), 0), 8192 - 3500);
}

// A work file holding a raw stitch file of these records.
WorkFile StitchFileOf(const Records& records) {
  WorkFile file = NewWorkFile();
  ErrorFlag error = 0;
  // The local error flag is dropped, and the file is kStitchHeaderSize zero bytes followed by the
  // records.
  WriteBlock(file, StitchFileBytes(records), error);
  return file;
}

struct MoveCase {
  int dx;
  int dy;
  bool jump_flag;
  // Every record one PutMove writes under kSharedWriter, in order.
  Records expected;
};

TEST(PutMove, SplitsLongMovesIntoPiecesOf127) {
  // For (300, -100), x splits into 127 + 127 + 46 and y spreads as 42 + 43 + 15 over the same
  // three pieces. For (1000, 1) there are seven pieces of 127 and one of 111 (889 + 111 = 1000),
  // and the single y step rides on the seventh. Only the last piece has its low flag bit clear.
  const MoveCase cases[] = {
      {0, 0, false, {{0xE0, 0, 0}}},
      {127, -127, false, {{0xC0, 127, 127}}},
      {128, 0, false, {{0xC1, 0, 127}, {0xC0, 0, 1}}},
      {300, -100, false, {{0xC1, 42, 127}, {0xC1, 43, 127}, {0xC0, 15, 46}}},
      {1000, 1, false,
       {{0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 127},
        {0x81, 1, 127}, {0xC0, 0, 111}}},
      {5, 5, true, {{0x81, 5, 5}}},
      {-5, 0, false, {{0xE0, 0, 5}}},
      // A piece cut on both axes is one jump, never kind 0x82.
      {-200, -200, false, {{0xE1, 127, 127}, {0xE0, 73, 73}}},
  };
  for (const MoveCase& c : cases) {
    const Records got = Written(kSharedWriter, [&](StitchWriter& w) {
      // jump_flag is set on the writer before the move, so the (5, 5, true) case shows it changing
      // the record's flags.
      w.jump_flag = c.jump_flag;
      w.PutMove(c.dx, c.dy);
    });
    EXPECT_EQ(got, c.expected) << "move (" << c.dx << ", " << c.dy << ")";
  }
}

TEST(PutMove, ShorterAxisSumsExactly) {
  // With x fixed at 1003, which takes eight pieces, each dy must sum back exactly and every
  // magnitude byte must stay within 127, whether dy is tiny, negative or almost as long as x.
  for (int dy : {-300, -1, 1, 64, 299, 1001}) {
    const Records got = Written(kSharedWriter, [&](StitchWriter& w) { w.PutMove(1003, dy); });
    int sx = 0;
    int sy = 0;
    for (const StitchRecord& r : got) {
      sx += r.Dx();
      sy += r.Dy();
      EXPECT_LE(r.byte1, 127);
      EXPECT_LE(r.byte2, 127);
    }
    EXPECT_EQ(sx, 1003);
    EXPECT_EQ(sy, dy);
    EXPECT_EQ(got.back().flags & kJumpBit, 0) << "the last piece of a stitch is a stitch";
  }
}

TEST(PutMove, FamilyRules) {
  // With clamping on and zero moves off, (0, 0) writes nothing. A move of 10001 along x writes a
  // single record whose x magnitude is 0 and whose y is 3. A move of -10000 writes 79 records.
  const WriterConfig clamping{RecordRules{}, MoveRules{.clamp_to_range = true, .write_zero_move = false}};
  EXPECT_EQ(Written(clamping, [](StitchWriter& w) { w.PutMove(0, 0); }), Records{});
  EXPECT_EQ(Written(clamping, [](StitchWriter& w) { w.PutMove(10001, 3); }), (Records{{0xA0, 3, 0}}));
  EXPECT_EQ(Written(clamping, [](StitchWriter& w) { w.PutMove(-10000, 0); }).size(), 79u);

  // piece_limit 38 cuts 40 into 38 + 2. Under kWholeMoveIfCut both pieces carry the same flags,
  // whereas by default only the last one differs.
  const WriterConfig small_whole{RecordRules{},
                                 MoveRules{.piece_limit = 38, .cut_marking = CutMarking::kWholeMoveIfCut}};
  EXPECT_EQ(Written(small_whole, [](StitchWriter& w) { w.PutMove(40, 0); }),
            (Records{{0xC1, 0, 38}, {0xC1, 0, 2}}));
  EXPECT_EQ(Written(small_whole, [](StitchWriter& w) { w.PutMove(38, 0, kind::kMarker); }),
            (Records{{0xC7, 0, 38}}));
  // A cut marker move is jumps, not markers.
  EXPECT_EQ(Written(small_whole, [](StitchWriter& w) { w.PutMove(-39, 0, kind::kMarker); }),
            (Records{{0xE1, 0, 38}, {0xE1, 0, 1}}));

  // Under kNone, 200 splits into 127 + 73 and both pieces keep the plain flags.
  const WriterConfig same_flags{RecordRules{}, MoveRules{.cut_marking = CutMarking::kNone}};
  EXPECT_EQ(Written(same_flags, [](StitchWriter& w) { w.PutMove(200, 0); }),
            (Records{{0xC0, 0, 127}, {0xC0, 0, 73}}));
}

// The same zero-magnitude 0x88 record gains the 0x60 bits (0xE8) under kSharedWriter and stays
// 0x88 under kTranslatingWriter.
TEST(PutStitchRecord, SignBitsForZeroMagnitudesOnlyInTheSharedForm) {
  EXPECT_EQ(Written(kSharedWriter, [](StitchWriter& w) { w.PutStitchRecord(0x88, 0, 0); }),
            (Records{{0xE8, 0, 0}}));
  EXPECT_EQ(Written(kTranslatingWriter, [](StitchWriter& w) { w.PutStitchRecord(0x88, 0, 0); }),
            (Records{{0x88, 0, 0}}));
}

TEST(PutStitchRecord, AFullAreaGoesOutAsOneBlock) {
  WorkBuffer work;
  ErrorFlag error = 0;
  WorkFile out = NewWorkFile();
  StitchWriter writer(out, work, error);
  // One record short of a full block leaves fill at kBlockSize - 3, and nothing has been written
  // past the header yet.
  for (std::size_t i = 0; i < kBlockSize / kRecordSize - 1; ++i) writer.PutStitchRecord(0x80, 1, 1);
  EXPECT_EQ(writer.fill(), kBlockSize - 3);
  EXPECT_EQ(writer.output().Size(), kStitchHeaderSize);
  // The record that fills the area sends it out as one block, and fill drops back to 0.
  writer.PutStitchRecord(0x80, 1, 1);
  EXPECT_EQ(writer.fill(), 0u);
  EXPECT_EQ(writer.output().Size(), kStitchHeaderSize + kBlockSize);
  // Taking back the last record now cuts it off the file.
  writer.RemoveLastRecord();
  EXPECT_EQ(writer.output().Size(), kStitchHeaderSize + kBlockSize - 3);
  EXPECT_EQ(error, 0);
}

TEST(StitchWriter, StopsADesignThatLeavesTheRange) {
  // A move beyond one metre can never be accepted: the writer sets the flag at
  // once instead of writing its pieces (a small file must not write gigabytes).
  WorkBuffer work;
  ErrorFlag error = 0;
  WorkFile out = NewWorkFile();
  StitchWriter writer(out, work, error);
  writer.PutMove(9990, 0);
  EXPECT_EQ(error, 0);
  // A move of 2e9 would take about 15.7 million pieces of 127. The flag is set at once, and fill
  // stays within 80 records.
  writer.PutMove(2'000'000'000, 0);
  EXPECT_EQ(error, 1);
  EXPECT_LE(writer.fill(), 3u * 80);
  EXPECT_TRUE(work.note.out_of_range);

  // Back and forth within the range is fine however long; records after the
  // end record do not count; a taken-back record no longer counts.
  ErrorFlag ok = 0;
  WorkFile ok_out = NewWorkFile();
  StitchWriter in_range(ok_out, work, ok, kTranslatingWriter);
  // Alternate records of 120 go one way and back, so 100 of them end where they began.
  for (int i = 0; i < 100; ++i) in_range.PutStitchRecord(i % 2 ? 0xA0 : 0x80, 0, 120);
  in_range.PutStitchRecord(0x80, 0, 127);
  // Taking back the 127 matters: 83 x 120 = 9960 fits the 10000 limit of the one-metre case below,
  // but 9960 + 127 = 10087 would not.
  in_range.RemoveLastRecord();
  for (int i = 0; i < 83; ++i) in_range.PutStitchRecord(0x80, 0, 120);
  EXPECT_EQ(ok, 0);
  in_range.PutEndRecord();
  // After the end record, 200 x 120 = 24000 more would be far out of range if it counted.
  for (int i = 0; i < 200; ++i) in_range.PutStitchRecord(0x80, 0, 120);
  EXPECT_EQ(ok, 0);
  in_range.Finish();
  EXPECT_EQ(ok, 0);
}

TEST(StitchWriter, NoDesignGrowsTheWorkFilePastItsLimit) {
  // Zero moves stay inside the range for ever: only the record cap stops them.
  WorkBuffer work;
  ErrorFlag error = 0;
  WorkFile out = NewWorkFile();
  StitchWriter writer(out, work, error, kTranslatingWriter);
  // The loop stops at one record past the cap, or as soon as the writer sets the flag.
  for (std::int64_t i = 0; i <= kMaxStitchRecords && error == 0; ++i) writer.PutStitchRecord(0x80, 0, 0);
  EXPECT_LE(out.Size(), kMaxStitchFileBytes);
  writer.Finish();
  EXPECT_EQ(error, 1);
  EXPECT_TRUE(work.note.too_many_records);
  // Once the file fails, Finish leaves it empty.
  EXPECT_TRUE(out.Empty());
}

TEST(PutStitchRecord, TranslatingWriterStopsWritingOnceTheFlagIsSet) {
  WorkBuffer work;
  ErrorFlag error = 0;
  WorkFile out = NewWorkFile();
  StitchWriter writer(out, work, error, kTranslatingWriter);
  // The flag is set before any record is written, so a whole block of records must leave only the
  // header.
  error = 1;
  for (std::size_t i = 0; i < kBlockSize / kRecordSize; ++i) writer.PutStitchRecord(0x80, 1, 1);
  EXPECT_EQ(writer.output().Size(), kStitchHeaderSize);
}

struct FinishCase {
  const char* what;
  Records records;
  bool valid;
  std::int32_t count;  // records kept
};

TEST(FinishStitchFile, ValidatesMeasuresAndCuts) {
  // One metre is 78 x 127 + 94 = 10000 and is kept, while 95 makes 10001 and fails. 79 x 127 =
  // 10033 in one direction also fails. A file without an end record is still valid and keeps its 2
  // records as they are.
  const FinishCase cases[] = {
      {"one stitch and the end", {{0x80, 0, 5}, {0xF8, 0, 0}}, true, 2},
      {"the end record alone", {{0xF8, 0, 0}}, false, 0},
      {"no movement at all", {{0xE0, 0, 0}, {0xE0, 0, 0}, {0xF8, 0, 0}}, false, 0},
      {"no end record", {{0x80, 5, 5}, {0x80, 5, 5}}, true, 2},
      {"records after the end are cut", {{0x80, 5, 5}, {0xF8, 0, 0}, {0x80, 9, 9}, {0x80, 9, 9}}, true, 2},
      {"exactly one metre wide", Records(78, {0x80, 0, 127}) + Records{{0x80, 0, 94}}, true, 79},
      {"beyond one metre", Records(78, {0x80, 0, 127}) + Records{{0x80, 0, 95}}, false, 0},
      {"beyond the range on one side", Records(79, {0xA0, 0, 127}), false, 0},
  };
  for (const FinishCase& c : cases) {
    WorkFile file = StitchFileOf(c.records);
    ErrorFlag error = 0;
    FinishStitchFile(file, error);
    EXPECT_EQ(error, c.valid ? 0 : 1) << c.what;
    EXPECT_EQ(!file.Empty(), c.valid) << c.what;
    if (c.valid) {
      // A valid file is cut to the header plus 3 bytes per kept record.
      EXPECT_EQ(file.Size(), kStitchHeaderSize + 3u * c.count) << c.what;
      EXPECT_EQ(test::StitchHeader(file.bytes()).record_count, c.count) << c.what;
    }
  }
}

TEST(FinishStitchFile, HeaderHoldsTheExtremesNotTheLastPosition) {
  // Right 50, up 30, then back to the start: P = -X, Q = -Y.
  WorkFile file = StitchFileOf({{0x80, 30, 50}, {0xE0, 30, 50}, {0xF8, 0, 0}});
  ErrorFlag error = 0;
  const StitchExtents e = FinishStitchFile(file, error);
  ASSERT_EQ(error, 0);
  const StitchFileHeader h = test::StitchHeader(file.bytes());
  EXPECT_EQ(h.min_p, -50);
  EXPECT_EQ(h.max_p, 0);
  EXPECT_EQ(h.min_q, -30);
  EXPECT_EQ(h.max_q, 0);
  EXPECT_EQ(h.last_p, 0);
  EXPECT_EQ(h.last_q, 0);
  EXPECT_EQ(h.record_count, 3);
  EXPECT_EQ(e.min_p, -50);
  // Every header byte past the filled part stays zero.
  for (std::size_t i = StitchFileHeader::kFilledSize; i < kStitchHeaderSize; ++i) EXPECT_EQ(file.bytes()[i], 0);
}

TEST(FinishStitchFile, EmptyOrTinyFilesAreInvalid) {
  WorkFile empty = NewWorkFile();
  ErrorFlag error = 0;
  FinishStitchFile(empty, error);
  EXPECT_EQ(error, 1);
  // A header with no records fails like an empty file, and it is also emptied.
  WorkFile header_only = StitchFileOf({});
  error = 0;
  FinishStitchFile(header_only, error);
  EXPECT_EQ(error, 1);
  EXPECT_TRUE(header_only.Empty());
}

TEST(ScanStitchFile, AppendsAMissingEndAndCutsATrailingPiece) {
  test::Bytes bytes(kStitchHeaderSize, 0);
  // The records are a stitch of y 10 and x 20, zero-length 0xE8, 0x89 and 0x92 records, and then
  // two stray bytes. The scan drops the partial record and appends an end record, giving 5 records
  // in 15 bytes.
  for (std::uint8_t b : {0x80, 10, 20, 0xE8, 0, 0, 0x89, 0, 0, 0x92, 0, 0, 0x80, 1}) bytes.push_back(b);
  WorkFile file = NewWorkFile();
  ErrorFlag error = 0;
  WriteBlock(file, bytes, error);
  const StitchScan scan = ScanStitchFile(file, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(scan.record_count, 5);
  EXPECT_EQ(scan.color_count, 3);  // 0x88 and 0x89 count, the 0x92 prefix does not
  EXPECT_EQ(scan.extents.max_p - scan.extents.min_p, 20);
  EXPECT_EQ(scan.extents.max_q - scan.extents.min_q, 10);
  const Records records = StitchRecords(file.bytes());
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records.back(), (StitchRecord{0xF8, 0, 0}));
  EXPECT_EQ(file.Size(), kStitchHeaderSize + 15u);
}

TEST(ScanStitchFile, StopsAtTheFirstEndRecord) {
  // The stitch after the first end record is cut from the file, not just skipped.
  WorkFile file = StitchFileOf({{0x80, 1, 1}, {0xF8, 0, 0}, {0x80, 50, 50}});
  ErrorFlag error = 0;
  const StitchScan scan = ScanStitchFile(file, error);
  EXPECT_EQ(scan.record_count, 2);
  EXPECT_EQ(StitchRecords(file.bytes()).size(), 2u);
}

TEST(WorkFile, ReadsWritesSeeksAndCutsLikeAFile) {
  // A work file limited to 10 bytes.
  WorkFile file(10);
  ErrorFlag error = 0;
  EXPECT_EQ(WriteBlock(file, test::Bytes{1, 2, 3}, error), 3u);
  file.Seek(5);
  EXPECT_EQ(file.Write(test::Bytes{9}), 1u);  // the gap reads as zeros
  EXPECT_EQ(file.Size(), 6u);
  EXPECT_EQ(test::Bytes(file.bytes().begin(), file.bytes().end()), (test::Bytes{1, 2, 3, 0, 0, 9}));
  // Past the limit a write is short, which sets the flag.
  EXPECT_EQ(WriteBlock(file, test::Bytes(8, 7), error), 4u);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(file.Size(), 10u);
  file.Seek(2);
  // Truncating at position 2 leaves 2 bytes, so a 4-byte read from 0 returns 2.
  file.Truncate();
  test::Bytes back(4, 0xAA);
  file.Seek(0);
  EXPECT_EQ(file.Read(back), 2u);
  DeleteWorkFile(file);
  EXPECT_TRUE(file.Empty());
}

TEST(DesignFile, ReadsWithinItsBytesWhereverItSeeks) {
  const test::Bytes bytes{1, 2, 3};
  DesignFile design(bytes);
  test::Bytes out(5, 0);
  design.Seek(1);
  EXPECT_EQ(design.Read(out), 2u);
  EXPECT_EQ(out[0], 2);
  // A seek past the end is allowed, and the read there returns 0 bytes.
  design.Seek(1000);
  EXPECT_EQ(design.Read(out), 0u);
}

}  // namespace
}  // namespace fenwix
