/*
 * Checks ConvertCompucon and CompuconColorTableOffset on .xxx designs. Each design is a 256-byte
 * header holding an end offset D at byte 252, followed by items from offset 256. ConvertXxx runs
 * the converter through the shared test runner. The tests compare stitch records, the thread-code
 * list and the colour-table offset with expected values. They cover moves and commands, thread
 * numbering, when D is used, long items split by block reads, and refused inputs.
 */
#include "formats/compucon.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using Records = std::vector<StitchRecord>;

// Records the converter emits for the end and for each colour change; ThreadNumbers counts the
// latter.
const StitchRecord kEndOut{0xF8, 0, 0};
const StitchRecord kColorChangeOut{0xE8, 0, 0};
// 05 05 decodes as the plain stitch kStitchOut, with X 5 and Y 5.
const Bytes kStitch = {0x05, 0x05};
const StitchRecord kStitchOut{0x80, 5, 5};

// A design: the 256-byte header with the end offset `d` at byte 252, then the items.
Bytes Xxx(const Bytes& items, std::int32_t d = 0) { return Cat({Repeat(0, 252), test::U32le(static_cast<std::uint32_t>(d)), items}); }

test::Conversion ConvertXxx(const Bytes& design) {
  // Variant 0 and a .xxx name for every design.
  return test::RunConverter(ConvertCompucon, 0, "d.xxx", design);
}

TEST(CompuconItems, MovesAndCommands) {
  struct Case {
    const char* what;
    Bytes items;
    Records expected;  // after a plain stitch, before the end record
  };
  // In a record the second field is Y and the third X. 7D 2C 01 00 00 is X 0x012C = 300 and Y 0,
  // cut into 127 + 127 + 46 as jumps. 7D 9C FF 0A 00 is X -100 and Y 10, fitting in one piece, so
  // it stays a stitch. 7E cuts into pieces of 38 instead: 100 is 38 + 38 + 24. 7F 01 makes the
  // next item a two-byte move even when it starts with 7D or 7F 7F.
  const Case cases[] = {
      {"signed bytes, Y upwards; a zero move writes a record", {0x05, 0xFB, 0x00, 0x00},
       {{0xC0, 5, 5}, {0xE0, 0, 0}}},
      {"jump", {0x7F, 0x01, 0x14, 0x00}, {{0xC1, 0, 20}}},
      {"marker", {0x7F, 0x03, 0x00, 0x00}, {{0xE7, 0, 0}}},
      {"long move: all pieces jumps", {0x7D, 0x2C, 0x01, 0x00, 0x00},
       {{0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 46}}},
      {"long move within one piece is a stitch", {0x7D, 0x9C, 0xFF, 0x0A, 0x00}, {{0xA0, 10, 100}}},
      {"7E: pieces of 38", {0x7E, 0x64, 0x00, 0x00, 0x00}, {{0xC1, 0, 38}, {0xC1, 0, 38}, {0xC1, 0, 24}}},
      {"the 38 holds for the 7E item only", {0x7E, 0x28, 0x00, 0x00, 0x00, 0x7D, 0x28, 0x00, 0x00, 0x00},
       {{0xC1, 0, 38}, {0xC1, 0, 2}, {0xC0, 0, 40}}},
      {"7F 01 makes 7D a two-byte move", {0x7F, 0x01, 0x7D, 0x05}, {{0x81, 5, 125}}},
      {"7F 01 makes 7F 7F a move, not the end", {0x7F, 0x01, 0x7F, 0x7F, 0x05, 0x05}, {{0x81, 127, 127}, kStitchOut}},
      {"a cut marker move is all jumps", {0x7F, 0x03, 0x80, 0x00}, {{0xE1, 0, 127}, {0xE1, 0, 1}}},
      {"unknown commands", {0x7F, 0x00, 0x7F, 0x02, 0x7F, 0x20, 0x05, 0x05}, {kStitchOut}},
      {"7F 7F ends the stitches", {0x7F, 0x7F, 0x05, 0x05}, {}},
      {"7F 18 ends the stitches", {0x7F, 0x18, 0x05, 0x05}, {}},
      {"a long move cut off by the end of the file", {0x7D, 0x2C, 0x01, 0x00}, {}},
      {"a single byte left", {0x05}, {}},
  };
  // Cases ended by 7F 7F, 7F 18, a cut long move or a lone byte expect nothing between the first
  // stitch and the end record, so bytes after the end are not read.
  for (const Case& c : cases) {
    const test::Conversion out = ConvertXxx(Xxx(Cat({kStitch, c.items})));
    ASSERT_EQ(out.error, 0) << c.what;
    Records expected{kStitchOut};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(kEndOut);
    EXPECT_EQ(out.records, expected) << c.what;
  }
}

TEST(CompuconItems, ThreadNumbers) {
  auto repeat = [](const Bytes& item, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), item.begin(), item.end());
    return out;
  };
  // Thread numbers from 1 up to last, the list the 7F 08 cases expect.
  auto upto = [](int last) {
    ThreadCodes codes;
    for (int i = 1; i <= last; ++i) codes.push_back(static_cast<std::uint8_t>(i));
    return codes;
  };
  const Bytes next = {0x7F, 0x08};
  struct Case {
    const char* what;
    Bytes items;
    ThreadCodes expected;
  };
  // 7F 08 counts up from the current number and wraps to 1 after 22, even from 23 set by 7F 1F. 7F
  // 09 to 7F 17 and 7F 19 to 7F 1F set the code minus 8, so 7F 0F gives 7 and 7F 1A gives 18; 7F
  // 18 is the end item instead. Each list starts with thread 1 before any change.
  const Case cases[] = {
      {"no change", {}, {1}},
      {"7F 08 counts up to 22", repeat(next, 21), upto(22)},
      {"and wraps to 1 after 22", repeat(next, 22), Cat({upto(22), {1}})},
      {"7F 0B: thread 3", {0x7F, 0x0B}, {1, 3}},
      {"7F 09..7F 17: code - 8", {0x7F, 0x09, 0x7F, 0x0F, 0x7F, 0x10, 0x7F, 0x17}, {1, 1, 7, 8, 15}},
      {"7F 19..7F 1F: code - 8", {0x7F, 0x19, 0x7F, 0x1A, 0x7F, 0x1F}, {1, 17, 18, 23}},
      {"7F 08 goes on from the number set", {0x7F, 0x0C, 0x7F, 0x08}, {1, 4, 5}},
      {"7F 08 after 23 wraps", {0x7F, 0x1F, 0x7F, 0x08}, {1, 23, 1}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = ConvertXxx(Xxx(Cat({kStitch, c.items, kStitch})));
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.codes, c.expected) << c.what;
    // Each change writes one colour-change record, so there is one fewer change than codes.
    int changes = 0;
    for (const StitchRecord& r : out.records) changes += r == kColorChangeOut ? 1 : 0;
    EXPECT_EQ(changes + 1, static_cast<int>(c.expected.size())) << c.what;
  }
  // The list is bounded by the thread slots, however many changes the file holds.
  const test::Conversion many = ConvertXxx(Xxx(Cat({kStitch, repeat(next, 1000), kStitch})));
  EXPECT_EQ(many.codes.size(), kMaxThreadCodes);
}

TEST(CompuconEndOffset, UsedOnlyWhenPlausible) {
  // Items from 256: a stitch, then at 258 the move 06 7F, then at 260 7F 08.
  const Bytes items = {0x05, 0x05, 0x06, 0x7F, 0x7F, 0x08, 0x05, 0x05};
  struct Case {
    const char* what;
    std::int32_t d;
    std::size_t records;  // end record included
  };
  // When D is ignored, every item is read: the stitch, the move 06 7F, the change from 7F 08, the
  // last stitch and the end make 5 records.
  const Case cases[] = {
      // D = 259 holds 7F 7F: the item at 258 crosses D and is the last.
      {"7F 7F at D ends the data there", 259, 3},
      {"D of 0 is ignored", 0, 5},
      {"D of 256 is ignored", 256, 5},
      {"D beyond the file is ignored", 1000, 5},
      {"negative D is ignored", -300, 5},
      // The word at 258 is 06 7F: the data runs 256 bytes further, past the file's end.
      {"any other word at D: 256 bytes more", 258, 5},
  };
  for (const Case& c : cases) {
    const test::Conversion out = ConvertXxx(Xxx(items, c.d));
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.records.size(), c.records) << c.what;
  }
  // The data then ends at D + 256 = 514: the item at 512 is the last.
  const Bytes long_tail = Cat({{0x05, 0x05, 0x06, 0x06}, Repeat(0x01, 254), {0x07, 0x07}});
  const test::Conversion out = ConvertXxx(Xxx(long_tail, 258));
  ASSERT_EQ(out.error, 0);
  // The stitch and 06 06, the 127 moves, and the end record.
  ASSERT_EQ(out.records.size(), 2u + 127 + 1);
  EXPECT_EQ(out.records[out.records.size() - 2], (StitchRecord{0x80, 1, 1}));
}

TEST(CompuconItems, LongItemsAcrossBlockBounds) {
  // Reading goes in blocks of 28800 bytes from offset 256; a long item cut by
  // a block's end is read whole, and the items after it stay aligned.
  for (std::size_t cut : {1u, 2u, 3u, 4u}) {
    Bytes items;
    std::size_t length = 0;
    // Even cuts pad with zero pairs directly. Odd cuts first place the 5-byte move 7D 01 00 00 00,
    // so the zero bytes after it, 28800 - cut - 5 of them, are again an even count of pairs.
    if (cut % 2 == 0) {
      items = Repeat(0x00, kBlockSize - cut);
    } else {
      items = {0x7D, 0x01, 0x00, 0x00, 0x00};  // an odd item first, to shift the alignment
      items.insert(items.end(), kBlockSize - cut - 5, 0x00);
    }
    length = items.size();
    ASSERT_EQ(length + cut, kBlockSize);
    const Bytes design = Xxx(Cat({items, {0x7D, 0x2C, 0x01, 0x00, 0x00}, kStitch}));
    const test::Conversion out = ConvertXxx(design);
    ASSERT_EQ(out.error, 0) << "cut " << cut;
    ASSERT_GE(out.records.size(), 5u);
    // The last five records must be the long move's three jump pieces, the stitch after it and the
    // end, which holds only if the item was read whole and the alignment held.
    EXPECT_EQ(Records(out.records.end() - 5, out.records.end()),
              (Records{{0xC1, 0, 127}, {0xC1, 0, 127}, {0xC1, 0, 46}, kStitchOut, kEndOut}))
        << "cut " << cut;
  }
}

TEST(CompuconFailures, RefusedWithoutOutput) {
  struct Case {
    const char* what;
    Bytes design;
  };
  // A file shorter than the 256-byte header, a header without items, and an end item before any
  // stitch. The last is a long move 7D 11 27 of X 0x2711 = 10001, which the label places past one
  // metre.
  const Case cases[] = {
      {"shorter than the header", Repeat(0, 200)},
      {"no items", Xxx({})},
      {"end item first", Xxx({0x7F, 0x7F, 0x05, 0x05, 0x05, 0x05})},
      {"beyond one metre", Xxx({0x7D, 0x11, 0x27, 0x00, 0x00})},
  };
  for (const Case& c : cases) {
    const test::Conversion out = ConvertXxx(c.design);
    EXPECT_EQ(out.error, 1) << c.what;
    EXPECT_FALSE(out.output_exists) << c.what;
  }
  // A valid two-stitch design, so a refusal there comes from the flag set by the fixture.
  test::ExpectRefusesWithFlagSet(ConvertCompucon, 0, "d.xxx", Xxx(Cat({kStitch, kStitch})));
}

TEST(CompuconColorTable, Offset) {
  // Items: a stitch at 256, 7F 7F or 7F 18 at 258, then room for a table.
  const Bytes table = Repeat(0x11, 96);
  struct Case {
    const char* what;
    Bytes design;
    std::optional<std::uint64_t> expected;
  };
  // With 7F 7F or 7F 18 at D, or D at the file's end, the table lies 7 bytes past D: 258 + 7 =
  // 265. With any other word there it is D + 263 = 521. Without a plausible D, the first end item
  // decides, so 7F 7F at 260 gives 267. 7F 7F read as a forced move after 7F 01 does not count.
  // With no plausible D and no end item there is no offset.
  const Case cases[] = {
      {"7F 7F at D: D + 7", Xxx(Cat({kStitch, {0x7F, 0x7F}, table}), 258), 265},
      {"7F 18 at D counts like 7F 7F", Xxx(Cat({kStitch, {0x7F, 0x18}, table}), 258), 265},
      {"any other word at D: D + 263", Xxx(Cat({kStitch, {0x7F, 0x08}, table}), 258), 521},
      {"D at the file's end: no word, D + 7", Xxx(kStitch, 258), 265},
      {"no plausible D: after the end item", Xxx(Cat({kStitch, kStitch, {0x7F, 0x7F}, table}), 0), 267},
      {"no plausible D: after a 7F 18", Xxx(Cat({kStitch, {0x7F, 0x18}, table}), 5000), 265},
      {"a forced move is no end item", Xxx(Cat({{0x7F, 0x01, 0x7F, 0x7F, 0x7F, 0x18}, table}), 0), 267},
      {"no plausible D and no end item", Xxx(Cat({kStitch, kStitch}), 0), std::nullopt},
      {"shorter than the header", Repeat(0, 100), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CompuconColorTableOffset(c.design), c.expected) << c.what;
  // An empty design is shorter than the header and has no offset.
  EXPECT_EQ(CompuconColorTableOffset({}), std::nullopt);
}

}  // namespace
}  // namespace fenwix
