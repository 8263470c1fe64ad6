/*
 * Checks ConvertBrother on .pes, .pec and .phc designs built byte by byte. PecBlock assembles one
 * block: a 528-byte header, the stitch bytes, then zeroed thumbnails. Pec wraps that block as a
 * .pec, and Pes places blocks after version-specific hoop data. Convert runs ConvertBrother
 * through the shared test runner under a file name matching the variant. Each test compares the
 * whole list of stitch records and thread codes with an expected list, which Concat joins from
 * shared pieces, so any extra, missing or reordered record fails. Malformed designs must give
 * error 1 and leave no output file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Text;
using test::U16le;
using Records = std::vector<StitchRecord>;

// Variant numbers passed to ConvertBrother; Convert also uses them to choose the file name.
constexpr std::uint8_t kPes = 12;
constexpr std::uint8_t kPec = 13;
constexpr std::uint8_t kPhc = 16;

const StitchRecord kStartJump{0xE1, 0, 0};  // the first pair 00 00 of a block without size
// Expected records for a colour change and for the end of the stitches; every expected list in
// this file closes with kEnd.
const StitchRecord kChange{0xE8, 0, 0};
const StitchRecord kEnd{0xF8, 0, 0};

// Writes a signed 32-bit value as its little-endian two's-complement bytes, so -5 becomes FB FF FF
// FF.
Bytes I32(std::int32_t v) { return test::U32le(static_cast<std::uint32_t>(v)); }

// The inputs of one PEC block. codes is stored as a count minus one followed by the codes. width
// and height set the shift applied to the first stitch pair. position is the byte written at
// offset 36, which the hoop tests set to 0, 1 or 2.
struct Block {
  Bytes stitches;
  Bytes codes = {0x05};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t position = 0;
};

// A PEC block of a .pes or .pec: header, stitch bytes, thumbnails.
Bytes PecBlock(const Block& b) {
  // The 20-byte label is padded with spaces to 528 bytes, so any header field not set below reads
  // as 0x20.
  Bytes block = Cat({Text("LA:design          \r"), Bytes(528 - 20, 0x20)});
  block[36] = b.position;
  // The stored count is one less than the number of codes: three codes store 2, and one code
  // stores 0.
  block[48] = static_cast<std::uint8_t>(b.codes.size() - 1);
  std::copy(b.codes.begin(), b.codes.end(), block.begin() + 49);
  // Zeroes bytes 512 to 527 so that only width and height, little-endian at 520 and 522, carry
  // values there.
  std::fill(block.begin() + 512, block.begin() + 528, 0);
  block[520] = static_cast<std::uint8_t>(b.width);
  block[521] = static_cast<std::uint8_t>(b.width >> 8);
  block[522] = static_cast<std::uint8_t>(b.height);
  block[523] = static_cast<std::uint8_t>(b.height >> 8);
  // The thumbnails take 228 zero bytes for each code plus one more; with the default single code
  // that is 456 bytes after the stitches.
  return Cat({block, b.stitches, Bytes(228 * (b.codes.size() + 1), 0)});
}

// The eight-byte magic comes first, so the header starts at file offset 8 and the stitch bytes
// start at 536.
Bytes Pec(const Block& b) { return Cat({Text("#PEC0001"), PecBlock(b)}); }

// A .pes: "#PES", the version, the PEC offset, the hoop information, the blocks.
Bytes Pes(const std::string& version, const Bytes& hoop, const Bytes& blocks) {
  // The offset counts the 8 bytes of magic and version plus its own 4 bytes, so 12 plus the hoop
  // size points just past the hoop data, where the blocks begin.
  return Cat({Text("#PES" + version), I32(static_cast<std::int32_t>(12 + hoop.size())), hoop, blocks});
}

// The hoop information of a version 0030 design.
Bytes Hoop30(std::uint16_t blocks, std::uint16_t width, std::uint16_t height) {
  // Block count, a zero word, width and height, all little-endian 16-bit words; version 0025 uses
  // the same layout in these tests.
  return Cat({U16le(blocks), U16le(0), U16le(width), U16le(height)});
}

// Any variant other than kPes and kPec gets the .phc name, kPhc included.
test::Conversion Convert(std::uint8_t variant, const Bytes& design) {
  static const char* const kNames[] = {"d.pes", "d.pec", "d.phc"};
  const char* name = variant == kPes ? kNames[0] : variant == kPec ? kNames[1] : kNames[2];
  return test::RunConverter(ConvertBrother, variant, name, design);
}

Records Concat(std::initializer_list<Records> parts) {
  Records out;
  for (const Records& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Each case is wrapped as 00 00, its bytes, FF, so the expected list is always the start jump, the
// case's records, then the end. In a record the second field holds the Y magnitude and the third
// the X magnitude. For example, 91 2C 05 is X 0x12C = 300, spread as 127 + 127 + 46, and Y 5
// negated to -5, spread as 2 + 2 + 1.
TEST(BrotherStitchBytes, ValuesAndCommands) {
  struct Case {
    const char* what;
    Bytes bytes;       // after the first pair 00 00
    Records expected;  // between the start jump and the end record
  };
  const Case cases[] = {
      {"short values: X 10, Y -10 negated", {0x0A, 0x76}, {{0x80, 10, 10}}},
      {"short values at the ends of their range", {0x40, 0x3F}, {{0xE0, 63, 64}}},
      {"long value 91 2C is 300, no jump", {0x91, 0x2C, 0x05},
       {{0xC1, 2, 127}, {0xC1, 2, 127}, {0xC0, 1, 46}}},
      {"long value AF FF is -1 and a jump", {0xAF, 0xFF, 0x05}, {{0xE1, 5, 1}}},
      {"a jump marked on Y", {0x05, 0xAF, 0xFF}, {{0x81, 1, 5}}},
      {"the jump holds for one move", {0xAF, 0xFF, 0x05, 0x0A, 0x76}, {{0xE1, 5, 1}, {0x80, 10, 10}}},
      {"FF as second byte of a long value is data", {0x8F, 0xFF, 0x00}, {{0xE0, 0, 1}}},
      {"colour change skips two bytes and jumps", {0xFE, 0xB0, 0x01, 0x0A, 0x76}, {kChange, {0x81, 10, 10}}},
      {"FF among the skipped bytes is no end", {0xFE, 0xFF, 0xFF, 0x0A, 0x76}, {kChange, {0x81, 10, 10}}},
      {"a colour change between X and Y", {0x0A, 0xFE, 0x00, 0x00, 0x76}, {kChange, {0x81, 10, 10}}},
      {"the end byte ends the stitches", {0x0A, 0x76, 0xFF, 0x0A, 0x76}, {{0x80, 10, 10}}},
  };
  for (const Case& c : cases) {
    // The block's other fields keep their defaults: one thread code and zero width and height, so
    // the first pair gets no shift.
    const test::Conversion out = Convert(kPec, Pec({Cat({{0x00, 0x00}, c.bytes, {0xFF}})}));
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.records, Concat({{kStartJump}, c.expected, {kEnd}})) << c.what;
  }
}

TEST(BrotherStitchBytes, WithoutEndByteTheFileEndIsTheEnd) {
  // Ends in 0x91, the first byte of a long value with nothing after it; the expected records show
  // that partial value dropped without an error.
  Bytes file = Pec({{0x00, 0x00, 0x0A, 0x76, 0x91}});
  // 8 magic bytes plus the 528-byte header plus the 5 stitch bytes.
  file.resize(8 + 528 + 5);  // no thumbnails either
  const test::Conversion out = Convert(kPec, file);
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{kStartJump, {0x80, 10, 10}, kEnd}));
}

TEST(BrotherStitchBytes, FirstPairStartsFromTheDesignCorner) {
  // Width 501 and height 400: the first move is shifted by (-250, +200).
  const test::Conversion out = Convert(kPec, Pec({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x05}, 501, 400}));
  ASSERT_EQ(out.error, 0);
  // The first pair 00 00 becomes the shift itself instead of kStartJump. X is 250 negative, as 127
  // + 123, and Y is 200, as 102 + 98, with both pieces jumps; 501 halves to 250.
  EXPECT_EQ(out.records, (Records{{0xA1, 102, 127}, {0xA1, 98, 123}, {0x80, 10, 10}, kEnd}));
}

TEST(BrotherStitchBytes, ValuesStraddleTwoReads) {
  // The stitch bytes are read in blocks of 28800 from their start; the
  // byte at 28799 begins a long value or a colour change.
  const Bytes zero_pairs(2 * 14397, 0x00);
  struct Case {
    const char* what;
    Bytes lead;  // after the first pair, 3 bytes before the zero pairs
    Bytes tail;  // from stream offset 28799
    Records last;
  };
  // Each lead is one 3-byte item, either a colour change with its two skipped bytes or a long
  // value with Y 0, so the zero pairs that follow stay aligned as pairs.
  const Case cases[] = {
      {"a long value", {0xFE, 0x00, 0x00}, {0x91, 0x2C, 0x05, 0xFF}, {{0xC1, 2, 127}, {0xC1, 2, 127}, {0xC0, 1, 46}}},
      {"a colour change's skipped bytes", {0x91, 0x2C, 0x00}, {0xFE, 0xB0, 0x01, 0x0A, 0x76, 0xFF},
       {{0xE0, 0, 0}, kChange, {0x81, 10, 10}}},
  };
  for (const Case& c : cases) {
    const Bytes stitches = Cat({{0x00, 0x00}, c.lead, zero_pairs, c.tail});
    // Guards the layout: a tail starting anywhere but 28799 would not straddle the read boundary.
    ASSERT_EQ(stitches.size() - c.tail.size(), 28799u);
    const test::Conversion out = Convert(kPec, Pec({stitches}));
    ASSERT_EQ(out.error, 0) << c.what;
    // Requires more records than the compared tail so that the slice below stays inside the list.
    ASSERT_GT(out.records.size(), c.last.size() + 1) << c.what;
    const Records tail(out.records.end() - static_cast<std::ptrdiff_t>(c.last.size() + 1), out.records.end());
    EXPECT_EQ(tail, Concat({c.last, {kEnd}})) << c.what;
  }
}

TEST(BrotherHoops, LandscapeHoopsTurnEveryMove) {
  // The move (10, 0) after the first pair: 0xC0, 0, 10 as it stands, 0xA0, 10, 0 turned.
  const Bytes block = PecBlock({{0x00, 0x00, 0x0A, 0x00, 0xFF}, {0x05}, 0, 0, 1});
  struct Case {
    const char* what;
    std::string version;
    Bytes hoop;
    bool turned;
  };
  // Version 0001 reads a one-byte hoop code: 14 turns the move, while 1 and the low byte 180 of a
  // word do not. Later versions compare the width and height words, turning wider-than-tall hoops
  // and leaving 130 x 180, 160 x 260 and 100 x 100 unchanged. In 0040 and 0111, five
  // length-prefixed texts (2 ab, 0, 1 c, 0, 0) sit between the first two words and the zero word
  // before width and height.
  const Case cases[] = {
      {"0001 code 14", "0001", {14, 0}, true},
      {"0001 code 1", "0001", {1, 0}, false},
      {"0001 takes the code, not a size", "0001", Cat({U16le(180), U16le(130)}), false},
      {"0020 180 x 130", "0020", Cat({U16le(180), U16le(130)}), true},
      {"0020 130 x 180", "0020", Cat({U16le(130), U16le(180)}), false},
      {"0025 260 x 160", "0025", Hoop30(1, 260, 160), true},
      {"0030 172 x 100, multi-position", "0030", Hoop30(1, 172, 100), true},
      {"0030 160 x 260", "0030", Hoop30(1, 160, 260), false},
      {"0040 after five texts", "0040",
       Cat({U16le(1), U16le(0), {2, 'a', 'b', 0, 1, 'c', 0, 0}, U16le(0), U16le(180), U16le(130)}), true},
      {"0040 without texts", "0040", Cat({U16le(1), U16le(0), {0, 0, 0, 0, 0}, U16le(0), U16le(300), U16le(130)}), true},
      {"0111 100 x 100", "0111", Cat({U16le(1), U16le(0), {0, 0, 0, 0, 0}, U16le(0), U16le(100), U16le(100)}), false},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(kPes, Pes(c.version, c.hoop, block));
    ASSERT_EQ(out.error, 0) << c.what;
    const StitchRecord move = c.turned ? StitchRecord{0xA0, 10, 0} : StitchRecord{0xC0, 0, 10};
    EXPECT_EQ(out.records, (Records{kStartJump, move, kEnd})) << c.what;
  }
}

TEST(BrotherHoops, MultiPositionDesignsStackTheirBlocks) {
  // Position 0 is the top block, and middle, at position 1, brings two codes. closed moves by 0A
  // 76 and then 76 0A, so it ends at its own start.
  const Bytes top = PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x05}, 0, 0, 0});
  const Bytes middle = PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x06, 0x07}, 0, 0, 1});
  const Bytes closed = PecBlock({{0x00, 0x00, 0x0A, 0x76, 0x76, 0x0A, 0xFF}, {0x05}, 0, 0, 0});
  // From the top position's origin (0, 600) one step down.
  const Records up_600{{0xA1, 127, 0}, {0xA1, 127, 0}, {0xA1, 127, 0}, {0xA1, 127, 0}, {0xA1, 92, 0}};
  // Returns from (10, 10) to the block origin and steps 600 down in one move: X is -10 as 5 x 2,
  // and Y is -610 as 4 x 127 + 102.
  const Records back_and_down{{0xE1, 127, 2}, {0xE1, 127, 2}, {0xE1, 127, 2}, {0xE1, 127, 2}, {0xE1, 102, 2}};
  const Records block_moves{kStartJump, {0x80, 10, 10}};
  struct Case {
    const char* what;
    Bytes design;
    Records expected;
    ThreadCodes codes;
  };
  // When the second block is read, the codes list gathers each block's codes in order: 05 from the
  // top, then 06 and 07 from the middle. Version 0020 reads one block only. After a closed block
  // the next block follows with neither change nor return. The step between positions is 600 for
  // 130 x 300 and 360 for 100 x 172, as 127 + 127 + 106, and it runs along X for a turned hoop.
  const Case cases[] = {
      {"0030, 130 x 300, two blocks", Pes("0030", Hoop30(2, 130, 300), Cat({top, middle})),
       Concat({up_600, block_moves, {kChange}, back_and_down, block_moves, {kEnd}}), {0x05, 0x06, 0x07}},
      {"0020: one block only", Pes("0020", Cat({U16le(130), U16le(300)}), Cat({top, middle})),
       Concat({up_600, block_moves, {kEnd}}), {0x05}},
      {"a block that ends where it started: no change, no return",
       Pes("0030", Hoop30(2, 130, 300), Cat({closed, middle})),
       Concat({up_600, block_moves, {{0xE0, 10, 10}}, block_moves, {kEnd}}), {0x05, 0x06, 0x07}},
      {"turned hoop 300 x 130: the step goes left", Pes("0030", Hoop30(1, 300, 130), top),
       Concat({{{0xE1, 0, 127}, {0xE1, 0, 127}, {0xE1, 0, 127}, {0xE1, 0, 127}, {0xE1, 0, 92}},
               {kStartJump, {0xA0, 10, 10}, kEnd}}),
       {0x05}},
      {"hoop 100 x 172 steps by 360", Pes("0030", Hoop30(1, 100, 172), top),
       Concat({{{0xA1, 127, 0}, {0xA1, 127, 0}, {0xA1, 106, 0}}, block_moves, {kEnd}}), {0x05}},
      {"more blocks announced than the file holds", Pes("0030", Hoop30(9, 130, 300), top),
       Concat({up_600, block_moves, {kEnd}}), {0x05}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(kPes, c.design);
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.records, c.expected) << c.what;
    EXPECT_EQ(out.codes, c.codes) << c.what;
  }
}

TEST(BrotherHoops, BottomPositionStartsAStepDown) {
  // Position 2 starts 600 below the origin, Y 600 as 4 x 127 + 92 in jumps, before the block's own
  // moves.
  const Bytes bottom = PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x05}, 0, 0, 2});
  const test::Conversion out = Convert(kPes, Pes("0030", Hoop30(1, 130, 300), bottom));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0xE1, 127, 0}, {0xE1, 127, 0}, {0xE1, 127, 0}, {0xE1, 127, 0}, {0xE1, 92, 0},
                                  kStartJump, {0x80, 10, 10}, kEnd}));
}

TEST(BrotherThreadCodes, OnePerColourBlockAsStored) {
  const Bytes stitches = {0x00, 0x00, 0x0A, 0x76, 0xFF};
  // A .phc block: n, codes, 9 bytes, width, height, words up to 01B0 and 01E0.
  auto phc_block = [&](const Bytes& n_and_codes) {
    // Here the words 01E0 and 01B0 follow width and height in this order; the test on block starts
    // writes them the other way round, and both designs are expected to decode.
    return Cat({n_and_codes, Bytes(9, 0), U16le(0), U16le(0), U16le(0x01E0), U16le(0), U16le(0x01B0), stitches});
  };
  // 40 zeros after the 8-byte magic put the base at offset 48; 194 - 52 further zeros place the
  // block at offset 194, which is base 0 plus 194.
  auto phc = [](const Bytes& block) { return Cat({Text("#PHC0001"), Bytes(40, 0), I32(0), Bytes(194 - 52, 0), block}); };
  struct Case {
    const char* what;
    std::uint8_t variant;
    Bytes design;
    ThreadCodes codes;
  };
  // For .pec and .pes the stored count is the number of codes minus one, so c = 2 means three
  // codes; .phc stores the count n itself and reads 0 as 1.
  const Case cases[] = {
      {".pec, c = 2", kPec, Pec({stitches, {0x0B, 0x16, 0x21}}), {0x0B, 0x16, 0x21}},
      {".pes, c = 0", kPes, Pes("0001", {0, 0}, PecBlock({stitches, {0x2A}})), {0x2A}},
      {".phc, n = 3", kPhc, phc(phc_block({3, 0x07, 0x08, 0x09})), {0x07, 0x08, 0x09}},
      {".phc, n = 0 counts as 1", kPhc, phc(phc_block({0, 0x07})), {0x07}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(c.variant, c.design);
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.codes, c.codes) << c.what;
    EXPECT_EQ(out.records, (Records{kStartJump, {0x80, 10, 10}, kEnd})) << c.what;
  }
}

TEST(BrotherPhc, BlockStartDependsOnTheFirstEightCharacters) {
  // Base 10: the block is at 10 + 194 after "#PHC0001", at 10 + 202 otherwise;
  // a negative base counts as 0.
  struct Case {
    std::string magic;
    std::int32_t base;
    std::size_t start;
  };
  const Case cases[] = {
      {"#PHC0001", 10, 204}, {"#PHC0002", 10, 212}, {"$PHC0001", 10, 212},
      {"#phc0001", 10, 212}, {"#PHC0001", -5, 194}, {"#PHC000", 0, 202},
  };
  for (const Case& c : cases) {
    // Pads the magic to 48 bytes so the base always sits at offset 48, even after the 7-character
    // magic.
    Bytes design = Cat({Text(c.magic), Bytes(48 - c.magic.size(), 0), I32(c.base)});
    design.resize(c.start, 0x55);  // read as a block, this would give other codes
    // The block that must be found: one code, 0x09, then the header words and the stitch bytes.
    design = Cat({design, {1, 0x09}, Bytes(9, 0), U16le(0), U16le(0), U16le(0x01B0), U16le(0x01E0), {0x00, 0x00, 0x0A, 0x76, 0xFF}});
    const test::Conversion out = Convert(kPhc, design);
    ASSERT_EQ(out.error, 0) << c.magic << " " << c.base;
    EXPECT_EQ(out.codes, ThreadCodes{0x09}) << c.magic << " " << c.base;
    EXPECT_EQ(out.records, (Records{kStartJump, {0x80, 10, 10}, kEnd})) << c.magic << " " << c.base;
  }
}

TEST(BrotherMalformed, RefusedWithoutOutput) {
  const Bytes block = PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}});
  const Bytes empty_pec = Pec({});
  // Each design fails a different check. They cover nothing to read, a header or block cut short,
  // and a .pec ending right after its 536 header bytes. Others are a .phc base of 0x7FFFFFFF, a
  // width of 40000 labelled as a move beyond the range, and a 0050 text length of 200 with one
  // byte behind it.
  const struct {
    const char* what;
    std::uint8_t variant;
    Bytes design;
  } cases[] = {
      {"empty .pes", kPes, {}},
      {"empty .pec", kPec, {}},
      {"empty .phc", kPhc, {}},
      {".pes header only", kPes, Text("#PES0001")},
      {".pes whose block is cut in its header", kPes, Pes("0001", {0, 0}, Bytes(block.begin(), block.begin() + 100))},
      {".pec without stitch bytes", kPec, Bytes(empty_pec.begin(), empty_pec.begin() + 536)},
      {".phc with the largest base", kPhc, Cat({Text("#PHC0001"), Bytes(40, 0), I32(0x7FFFFFFF), block})},
      {".phc cut in its words", kPhc, Cat({Text("#PHC0001"), Bytes(186, 0), {1, 7}, Bytes(13, 0), U16le(0x01B0)})},
      {"only zero moves", kPec, Pec({{0x00, 0x00, 0x00, 0x00, 0xFF}})},
      {"a move beyond the valid range", kPec, Pec({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x05}, 40000, 0})},
      {"texts longer than the file", kPes, Cat({Text("#PES0050"), I32(12), U16le(1), U16le(0), {200, 'a'}})},
  };
  for (const auto& c : cases) {
    const test::Conversion out = Convert(c.variant, c.design);
    // Refusal means error 1 and no output file.
    EXPECT_EQ(out.error, 1) << c.what;
    EXPECT_FALSE(out.output_exists) << c.what;
  }
}

TEST(BrotherMalformed, ManyAnnouncedBlocksEndWithTheFile) {
  // 65535 blocks of a multi-position hoop, each with a return to the
  // origin: decoding stops at the end of the file.
  Bytes blocks;
  // Only 40 blocks follow although the hoop data announces 0xFFFF.
  for (int i = 0; i < 40; ++i) blocks = Cat({blocks, PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}, {0x05}, 0, 0, 1})});
  const test::Conversion out = Convert(kPes, Pes("0030", Hoop30(0xFFFF, 130, 300), blocks));
  ASSERT_EQ(out.error, 0);
  // One code per block that was read, so 40 codes show that decoding stopped at the file's end
  // rather than failing.
  EXPECT_EQ(out.codes.size(), 40u);
}

TEST(BrotherMalformed, ThreadCodesStopAtTheSharedLimit) {
  // Every block of a multi-position design brings up to 256 codes; the list
  // stops at the limit every converter keeps, however many blocks follow.
  Bytes blocks;
  for (int i = 0; i < 4; ++i) {
    // 200 codes per block store 199 as the count; four blocks would bring 800 codes.
    blocks = Cat({blocks, PecBlock({{0x00, 0x00, 0x0A, 0x76, 0xFF}, Bytes(200, 0x05), 0, 0, 1})});
  }
  const test::Conversion out = Convert(kPes, Pes("0030", Hoop30(4, 130, 300), blocks));
  ASSERT_EQ(out.error, 0);
  // The list is cut at kMaxThreadCodes while the conversion still succeeds.
  EXPECT_EQ(out.codes.size(), kMaxThreadCodes);
}

TEST(BrotherErrors, FlagOnEntryOrMissingDesign) {
  // The design is valid, so a refusal here comes from the flag the fixture sets and not from the
  // bytes.
  test::ExpectRefusesWithFlagSet(ConvertBrother, kPec, "d.pec", Pec({{0x00, 0x00, 0x0A, 0x76, 0xFF}}));
}

}  // namespace
}  // namespace fenwix
