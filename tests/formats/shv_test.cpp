// .shv designs built byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using Records = std::vector<StitchRecord>;

// 0xF8 ends every accepted design; 0xE8 with zero magnitudes is a colour change.
constexpr StitchRecord kEnd{0xF8, 0, 0};
constexpr StitchRecord kChange{0xE8, 0, 0};

// Picture bytes are 0x07, so a picture skipped wrongly reads 7 colour blocks.
constexpr std::uint8_t kPictureFill = 0x07;

// Small form: the size bytes a and b, then 4 + a x ceil(b / 2) bytes. SmallPicture(2, 3) is 2 + 4
// + 2 x 2 = 10 bytes.
Bytes SmallPicture(std::uint8_t a, std::uint8_t b) {
  return Cat({Bytes{a, b}, Bytes(4 + a * ((b + 1) / 2), kPictureFill)});
}

// Large form: FF FF 00, then rows and columns as big-endian 16-bit values, then 8 + rows x
// ceil(columns / 2) bytes.
Bytes LargePicture(std::uint16_t rows, std::uint16_t columns) {
  return Cat({Bytes{0xFF, 0xFF, 0x00, static_cast<std::uint8_t>(rows >> 8), static_cast<std::uint8_t>(rows),
                    static_cast<std::uint8_t>(columns >> 8), static_cast<std::uint8_t>(columns)},
              Bytes(8 + rows * ((columns + 1) / 2), kPictureFill)});
}

// pairs is how many pairs the block covers before the next change; code is the raw colour code,
// before translation to a thread code.
struct ColorBlock {
  std::int32_t pairs;
  std::uint8_t code;
};

// Layout: 86 filler bytes, the name length at 86, the name from 87, the picture, a block-count
// byte and 18 zeros. Then come 14 bytes per block (a big-endian count, the code, 9 zeros),
// followed by the pairs.
Bytes Shv(const std::string& name, const Bytes& picture, const std::vector<ColorBlock>& blocks, const Bytes& pairs) {
  Bytes out(86, ' ');
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), picture.begin(), picture.end());
  out.push_back(static_cast<std::uint8_t>(blocks.size()));
  out.insert(out.end(), 18, 0);
  for (const ColorBlock& block : blocks) {
    // The cast keeps a negative count's bits, so -1 is written as FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(block.pairs);
    out.insert(out.end(), {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                           static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u), block.code});
    out.insert(out.end(), 9, 0);
  }
  out.insert(out.end(), pairs.begin(), pairs.end());
  return out;
}

// One block of 10000 pairs outlasts every short case, so these cases see no colour change.
Bytes Shv(const Bytes& pairs, const std::vector<ColorBlock>& blocks = {{10000, 1}}) {
  return Shv("rose", SmallPicture(2, 3), blocks, pairs);
}

test::Conversion Convert(const Bytes& design) { return test::RunConverter(ConvertShv, 0, "design.shv", design); }

TEST(ConvertShv, SkipsTheNameAndBothFormsOfPicture) {
  struct Case {
    std::string name;
    Bytes picture;
  };
  const Case cases[] = {
      {"", SmallPicture(2, 3)},
      {"abcde", SmallPicture(2, 3)},  // A at 92, B at 93
      {std::string(255, 'n'), SmallPicture(2, 3)},
      {"rose", SmallPicture(40, 41)},  // 4 + 40 x 21 bytes after B
      {"rose", SmallPicture(0, 0)},
      {"rose", SmallPicture(255, 7)},   // one 255 is not the large form
      {"rose", LargePicture(256, 101)},  // 8 + 256 x 51 bytes after the five
      {"rose", LargePicture(0, 0)},
  };
  for (const Case& c : cases) {
    // Every name and picture must be skipped exactly for 05 FB to be read as the pair (5, -5),
    // giving {0x80, 5, 5} and code 5.
    const auto result = Convert(Shv(c.name, c.picture, {{10000, 5}}, Bytes{0x05, 0xFB}));
    EXPECT_EQ(result.error, 0) << c.name.size() << " " << c.picture.size();
    EXPECT_EQ(result.records, (Records{{0x80, 5, 5}, kEnd})) << c.name.size() << " " << c.picture.size();
    EXPECT_EQ(result.codes, ThreadCodes{5}) << c.name.size() << " " << c.picture.size();
  }
}

TEST(ConvertShv, DecodesShortAndLongPairs) {
  struct Case {
    const char* what;
    Bytes pairs;
    Records records;
  };
  // 01 80 is (1, -128) with Y negated to 128, which is cut into {127, 1} and {1, 0}. In long mode
  // 01 2C and FF 38 give X 300 and Y -200, and the negated Y of 200 is cut into pieces of at most
  // 127: Y 85 + 84 + 31, X 127 + 127 + 46.
  const Case cases[] = {
      {"short pair, Y negated", {0x05, 0xFB}, {{0x80, 5, 5}}},
      {"zero pair writes nothing", {0x00, 0x00, 0x05, 0x05}, {{0xC0, 5, 5}}},
      {"short pair cut in two: only the first piece jumps", {0x01, 0x80}, {{0x81, 127, 1}, {0xA0, 1, 0}}},
      {"long move, jumps to the last piece",
       {0x80, 0x01, 0x01, 0x2C, 0xFF, 0x38},
       {{0x81, 85, 127}, {0x81, 84, 127}, {0x81, 31, 46}}},
      {"long value beyond one metre", {0x80, 0x01, 0x30, 0x00, 0x00, 0x0A}, {{0xE1, 10, 0}}},
      {"back to short mode",
       {0x80, 0x01, 0x00, 0x05, 0x00, 0x05, 0x80, 0x02, 0x01, 0x01},
       {{0xC1, 5, 5}, {0xC0, 1, 1}}},
      {"an escape in long mode takes no value",
       {0x80, 0x01, 0x00, 0x05, 0x80, 0x07, 0x00, 0x05},
       {{0xC1, 5, 5}}},
      {"entering long mode again expects X", {0x80, 0x01, 0x00, 0x07, 0x80, 0x01, 0x00, 0x05, 0x00, 0x05},
       {{0xC1, 5, 5}}},
      {"other escapes do nothing", {0x80, 0x00, 0x80, 0x03, 0x80, 0xFF, 0x01, 0x01}, {{0xC0, 1, 1}}},
  };
  for (const Case& c : cases) {
    Records expected = c.records;
    expected.push_back(kEnd);
    EXPECT_EQ(Convert(Shv(c.pairs)).records, expected) << c.what;
  }
}

TEST(ConvertShv, ColourCodesBecomeThreadCodes) {
  // Five pairs, one per block of count 1, reach every block. The codes are translated: 33 becomes
  // 13 and 27 becomes 28, while 14, 0 and 200 stay.
  const auto c = Convert(Shv(Bytes{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
                             {{1, 33}, {1, 14}, {1, 27}, {1, 0}, {1, 200}}));
  EXPECT_EQ(c.codes, (ThreadCodes{13, 14, 28, 0, 200}));
}

TEST(ConvertShv, ColourChangesComeWhereTheBlocksSay) {
  const StitchRecord step{0xC0, 1, 1};
  struct Case {
    const char* what;
    std::vector<ColorBlock> blocks;
    Bytes pairs;
    Records records;
    ThreadCodes codes;
  };
  const Bytes five_steps{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
  // A block of count n puts its change before the next block's first pair. Escape bytes count as
  // pairs, so 80 01 00 05 00 05 is three pairs. Only blocks actually reached add a thread code.
  const Case cases[] = {
      {"before the fourth pair", {{3, 1}, {100, 2}}, five_steps, {step, step, step, kChange, step, step}, {1, 2}},
      {"escapes count", {{3, 1}, {100, 2}}, {0x80, 0x01, 0x00, 0x05, 0x00, 0x05, 0x80, 0x02, 0x01, 0x01},
       {{0xC1, 5, 5}, kChange, step}, {1, 2}},
      {"before the first pair", {{0, 1}, {2, 2}, {100, 3}}, five_steps,
       {kChange, step, step, kChange, step, step, step}, {1, 2, 3}},
      {"a negative count is never reached", {{-1, 1}, {2, 2}}, five_steps, {step, step, step, step, step}, {1}},
      // The last block's count ends nothing: behind the blocks lie the
      // stitches, not another block.
      {"pairs beyond the last block keep its colour", {{2, 1}, {2, 2}}, five_steps,
       {step, step, kChange, step, step, step}, {1, 2}},
      {"no blocks", {}, five_steps, {step, step, step, step, step}, {}},
  };
  for (const Case& c : cases) {
    Records expected = c.records;
    expected.push_back(kEnd);
    const auto result = Convert(Shv(c.pairs, c.blocks));
    EXPECT_EQ(result.records, expected) << c.what;
    EXPECT_EQ(result.codes, c.codes) << c.what;
  }
}

TEST(ConvertShv, ColourChangesAcrossBlocksOfInput) {
  // 20000 pairs span two blocks of input; the colour blocks are read with a
  // seek away and back in between.
  Bytes pairs;
  for (int i = 0; i < 20000; ++i) {
    if (i % 2 == 0) pairs.insert(pairs.end(), {0x01, 0xFF});  // (1, 1)
    else pairs.insert(pairs.end(), {0xFF, 0x01});             // (-1, -1)
  }
  // The first change comes after 14399 steps, at index 14399, and the next after two more steps,
  // at 14399 + 1 + 2 = 14402: 20000 moves, 2 changes and the end record.
  const auto c = Convert(Shv(pairs, {{14399, 1}, {2, 2}, {10000, 3}}));
  ASSERT_EQ(c.error, 0);
  ASSERT_EQ(c.records.size(), 20000u + 2 + 1);
  EXPECT_EQ(c.records[14399], kChange);
  EXPECT_EQ(c.records[14402], kChange);
  EXPECT_EQ(c.codes, (ThreadCodes{1, 2, 3}));
}

TEST(ConvertShv, RefusesDamagedFiles) {
  const Bytes whole = Shv(Bytes{0x05, 0xFB});
  // Name length at 86 and four name bytes put the picture at 91: the first cut keeps one of its
  // two size bytes, the second stops two bytes into the eight picture bytes.
  const Bytes cases[] = {
      {},
      Bytes(86, ' '),                                     // no name length
      Bytes(whole.begin(), whole.begin() + 87 + 4 + 1),  // ends inside the picture size
      Bytes(whole.begin(), whole.begin() + 87 + 4 + 2 + 4 + 2),  // ends inside the picture
      Shv(Bytes{}),                                      // no stitches
  };
  for (const Bytes& design : cases) {
    const auto c = Convert(design);
    EXPECT_EQ(c.error, 1) << design.size();
    // As with .exp, a refused file leaves no output behind.
    EXPECT_FALSE(c.output_exists) << design.size();
  }
}

TEST(ConvertShv, DoesNothingForAMissingFileOrASetFlag) {
  // Going by the test name, this covers a missing design and an error flag already set on entry.
  test::ExpectRefusesWithFlagSet(ConvertShv, 0, "d.shv", Shv(Bytes{0x05, 0xFB}));
}

}  // namespace
}  // namespace fenwix
