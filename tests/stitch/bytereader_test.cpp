#include "stitch/bytereader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;

// Bytes that differ from their neighbours at every record size used, so a
// record read from the wrong place never matches by chance.
Bytes Numbered(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// The records a RecordSource yields from `start` on.
template <std::size_t N>
std::vector<Bytes> ReadRecords(const Bytes& file, std::uint64_t start) {
  DesignFile design(file);
  WorkBuffer work;
  design.Seek(start);
  RecordSource<N> records(design, work);
  std::vector<Bytes> out;
  while (records.Next()) out.emplace_back(records.record().begin(), records.record().end());
  return out;
}

// The whole records of `file` from `start` on, cut out directly.
std::vector<Bytes> ExpectedRecords(const Bytes& file, std::uint64_t start, std::size_t size) {
  std::vector<Bytes> out;
  for (std::size_t at = start; at + size <= file.size(); at += size) {
    out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return out;
}

template <std::size_t N>
void ExpectEveryWholeRecord() {
  // Empty, shorter than a record, exactly one block, one byte more, a record
  // more, and two blocks with a partial record behind them.
  for (const std::size_t length : {std::size_t{0}, N - 1, kBlockSize, kBlockSize + 1, kBlockSize + N,
                                   2 * kBlockSize + N + 1}) {
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{12}}) {
      const Bytes file = Numbered(start + length);
      EXPECT_EQ(ReadRecords<N>(file, start), ExpectedRecords(file, start, N))
          << N << "-byte records, " << length << " bytes from " << start;
    }
  }
}

TEST(RecordSource, YieldsEveryWholeRecordAcrossBlocksAndDropsATrailingPiece) {
  ExpectEveryWholeRecord<2>();
  ExpectEveryWholeRecord<3>();
  ExpectEveryWholeRecord<4>();
  ExpectEveryWholeRecord<9>();
}

TEST(RecordSource, PeekAndSkipWithinABlock) {
  const Bytes file = Numbered(12);
  DesignFile design(file);
  WorkBuffer work;
  RecordSource<3> records(design, work);
  ASSERT_TRUE(records.Next());
  const auto next = records.Peek();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((*next)[0], 3);
  EXPECT_EQ(records.record()[0], 0);  // the look leaves the current record alone
  records.Skip();
  ASSERT_TRUE(records.Next());
  EXPECT_EQ(records.record()[0], 6);
  ASSERT_TRUE(records.Next());
  EXPECT_FALSE(records.Peek().has_value());  // the last record of the file
  EXPECT_FALSE(records.Next());
}

// The last record of a full block looks into the file for the next one; the
// blocks go on as without the look, or behind the record when it is skipped.
struct BoundaryCase {
  const char* what;
  std::size_t after;  // bytes behind the full first block
  bool skip;
  std::vector<std::size_t> rest;  // offsets of the records Next gives after the boundary
};

TEST(RecordSource, LooksPastTheLastRecordOfAFullBlock) {
  constexpr std::uint64_t kStart = 256;
  const BoundaryCase cases[] = {
      {"next record read, not skipped", 7, false, {kBlockSize, kBlockSize + 3}},
      {"next record skipped: the next block begins behind it", 7, true, {kBlockSize + 3}},
      {"the file ends at the boundary", 0, false, {}},
      {"a partial record behind the boundary", 2, false, {}},
  };
  for (const BoundaryCase& c : cases) {
    const Bytes file = Numbered(kStart + kBlockSize + c.after);
    DesignFile design(file);
    WorkBuffer work;
    design.Seek(kStart);
    RecordSource<3> records(design, work);
    for (std::size_t i = 0; i < kBlockSize / 3; ++i) ASSERT_TRUE(records.Next()) << c.what;
    const auto next = records.Peek();
    EXPECT_EQ(next.has_value(), c.after >= 3) << c.what;
    if (next) {
      EXPECT_EQ((*next)[0], file[kStart + kBlockSize]) << c.what;
    }
    EXPECT_EQ(design.Position(), kStart + kBlockSize) << c.what;
    EXPECT_EQ(records.record()[0], file[kStart + kBlockSize - 3]) << c.what;
    if (c.skip) records.Skip();
    std::vector<Bytes> rest;
    while (records.Next()) rest.emplace_back(records.record().begin(), records.record().end());
    std::vector<Bytes> expected;
    for (const std::size_t at : c.rest) {
      expected.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(kStart + at),
                            file.begin() + static_cast<std::ptrdiff_t>(kStart + at + 3));
    }
    EXPECT_EQ(rest, expected) << c.what;
  }
}

}  // namespace
}  // namespace fenwix
