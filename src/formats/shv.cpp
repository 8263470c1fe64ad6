// Viking Designer 1 .shv.
//
//   position        width     content
//   0               86        fixed text
//   86              1         L: length of the design name
//   87              L         design name
//   87 + L          1         A \  the size of the preview picture that follows
//   88 + L          1         B /
//   89 + L                    preview picture: when A and B are both 255, five bytes
//                             q0..q4 (R = q1 q2, C = q3 q4, big-endian) and then
//                             8 + R * ceil(C / 2) bytes; otherwise 4 + A * ceil(B / 2) bytes
//   p               1         N: number of colour blocks
//   p + 1           18        not used
//   p + 19          14 x N    colour blocks
//   p + 19 + 14 N   2 each    stitch pairs, to the end of the file
//
// Colour block: the number of stitch pairs of that colour (int32, big-endian),
// the colour code, nine bytes not used. Every pair counts, escapes included;
// the next colour begins before the pair that reaches the count. Some files
// count fewer pairs than they hold: the pairs left over stay in the last colour.
//
// Stitch pair a b:
//   80 01     long mode: the values that follow are 16-bit big-endian, X then Y
//   80 02     back to short mode
//   80 xx     nothing
//   other     short mode: X = a and Y = b as signed bytes; long mode: one value a b
// Y grows downwards; each (X, Y) moves the needle by (X, -Y). The escape test
// comes first, so in long mode a value with the high byte 0x80 is an escape.
//
// Long mode serves to cross the design without sewing: every long move in
// real files is a jump, and drawn as a stitch it would draw long lines across
// the design, so its pieces all carry the jump bit.

#include <array>
#include <optional>
#include <span>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t kNameLengthOffset = 86;
constexpr std::uint64_t kNameOffset = 87;
constexpr std::uint64_t kPictureSizeBytes = 2;  // A and B
constexpr std::uint8_t kLargePicture = 255;
// Five bytes q0..q4 in front of a large picture, eight bytes of its own, and
// for a small picture four bytes before its rows.
constexpr std::uint64_t kLargePictureSizeBytes = 5;
constexpr std::uint64_t kLargePictureHeader = 8;
constexpr std::uint64_t kSmallPictureHeader = 4;
constexpr std::uint64_t kColorBlocksOffset = 19;  // from the colour block count
constexpr std::uint64_t kColorBlockSize = 14;
constexpr std::size_t kColorBlockReadSize = 5;  // pair count and colour code
constexpr std::size_t kPairSize = 2;

constexpr std::uint8_t kEscape = 0x80;
constexpr std::uint8_t kEnterLongMode = 1;
constexpr std::uint8_t kLeaveLongMode = 2;

// Colour codes by thread code: a code found at position i is thread code i;
// a code not listed is its own thread code. The first match counts.
constexpr std::array<std::uint8_t, 29> ShvColorCodeTable{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 33, 34,
    35, 19, 36, 20, 37, 21, 38, 22, 41, 25, 42, 26, 43, 27};

constexpr std::uint8_t ShvThreadCode(std::uint8_t color_code) {
  for (std::size_t i = 0; i < ShvColorCodeTable.size(); ++i) {
    if (ShvColorCodeTable[i] == color_code) return static_cast<std::uint8_t>(i);
  }
  return color_code;
}
static_assert(ShvThreadCode(33) == 13 && ShvThreadCode(14) == 14 && ShvThreadCode(27) == 28);

// A component beyond one metre is dropped, and a zero move writes nothing.
constexpr WriterConfig kShvWriter{RecordRules{},
                                  MoveRules{.clamp_to_range = true, .write_zero_move = false}};

struct ShvLayout {
  std::uint64_t first_color_block = 0;
  std::uint8_t color_block_count = 0;
  std::uint64_t pairs_start = 0;
};

std::uint64_t HalfRoundedUp(std::uint64_t v) { return (v + 1) / 2; }

// Finds the colour blocks and the stitch pairs behind the name and the
// picture, or nothing when the file ends before the colour block count.
std::optional<ShvLayout> ReadShvHeader(DesignFile& input) {
  std::array<std::uint8_t, 1> length_byte{};
  ByteReader length(ReadAt(input, kNameLengthOffset, length_byte));
  const std::uint64_t name_length = length.u8();
  if (!length.ok()) return std::nullopt;

  const std::uint64_t picture_start = kNameOffset + name_length + kPictureSizeBytes;
  std::array<std::uint8_t, kPictureSizeBytes + kLargePictureSizeBytes> size_bytes{};
  ByteReader size(ReadAt(input, picture_start - kPictureSizeBytes, size_bytes));
  const std::uint8_t a = size.u8();
  const std::uint8_t b = size.u8();
  if (!size.ok()) return std::nullopt;
  std::uint64_t picture_end = 0;
  if (a == kLargePicture && b == kLargePicture) {
    size.Skip(1);  // q0
    const std::uint64_t rows = size.u16be();
    const std::uint64_t columns = size.u16be();
    if (!size.ok()) return std::nullopt;
    picture_end = picture_start + kLargePictureSizeBytes + kLargePictureHeader + rows * HalfRoundedUp(columns);
  } else {
    picture_end = picture_start + kSmallPictureHeader + a * HalfRoundedUp(b);
  }

  std::array<std::uint8_t, 1> count_byte{};
  ByteReader count(ReadAt(input, picture_end, count_byte));
  ShvLayout layout;
  layout.color_block_count = count.u8();
  if (!count.ok()) return std::nullopt;
  layout.first_color_block = picture_end + kColorBlocksOffset;
  layout.pairs_start = layout.first_color_block + kColorBlockSize * layout.color_block_count;
  return layout;
}

class ShvDecoder {
 public:
  ShvDecoder(StitchWriter& writer, DesignFile& input, const ShvLayout& layout, ThreadCodes& codes)
      : writer_(writer),
        input_(input),
        next_block_(layout.first_color_block),
        blocks_left_(layout.color_block_count),
        codes_(codes) {}

  // Takes the next colour block's thread code and pair count. The count of
  // the last block ends nothing: no colour follows it, and what lies behind
  // the blocks is stitch data, not another block.
  void ReadShvColorBlock() {
    block_pairs_ = kNoFurtherChange;
    if (blocks_left_ == 0) return;
    --blocks_left_;
    const std::uint64_t resume = input_.Position();
    std::array<std::uint8_t, kColorBlockReadSize> bytes{};
    ByteReader block(ReadAt(input_, next_block_, bytes));
    next_block_ += kColorBlockSize;
    const std::int32_t pairs = block.i32be();
    const std::uint8_t color_code = block.u8();
    input_.Seek(resume);
    if (!block.ok()) return;
    AddThreadCode(codes_, ShvThreadCode(color_code));
    if (blocks_left_ > 0) block_pairs_ = pairs;
  }

  void DecodeShvPair(RecordSource<kPairSize>::Record pair) {
    const std::uint8_t a = pair[0];
    const std::uint8_t b = pair[1];
    if (pair_count_ == block_pairs_) {
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
      ReadShvColorBlock();
      pair_count_ = 0;
    }
    ++pair_count_;
    if (a == kEscape) {
      if (b == kEnterLongMode) {
        long_mode_ = true;
        x_expected_ = true;
      } else if (b == kLeaveLongMode) {
        long_mode_ = false;
      }
    } else if (long_mode_) {
      const std::int16_t v = ByteReader(pair).i16be();
      if (x_expected_) {
        x_ = v;
      } else {
        writer_.PutMove(x_, -v, kind::kJump);
      }
      x_expected_ = !x_expected_;
    } else {
      writer_.PutMove(static_cast<std::int8_t>(a), -static_cast<std::int8_t>(b));
    }
  }

 private:
  StitchWriter& writer_;
  DesignFile& input_;
  std::uint64_t next_block_;
  int blocks_left_;
  ThreadCodes& codes_;
  // Pairs since the last colour change, and how many the current colour has
  // (kNoFurtherChange: none; the pair count never goes negative).
  static constexpr std::int64_t kNoFurtherChange = -1;
  std::int64_t pair_count_ = 0;
  std::int64_t block_pairs_ = kNoFurtherChange;
  bool long_mode_ = false;
  bool x_expected_ = true;
  std::int16_t x_ = 0;
};

}  // namespace

void ConvertShv(DesignFile& input, WorkFile& output,
                std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  codes.clear();
  StitchWriter writer(output, work, error, kShvWriter);
  const std::optional<ShvLayout> layout = ReadShvHeader(input);
  if (!layout) {
    error = 1;
    writer.Finish();
    return;
  }
  ShvDecoder decoder(writer, input, *layout, codes);
  decoder.ReadShvColorBlock();
  input.Seek(layout->pairs_start);
  RecordSource<kPairSize> pairs(input, work);
  while (error == 0 && pairs.Next()) decoder.DecodeShvPair(pairs.record());
  // The pairs run to the end of the file: there is no end code.
  writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
