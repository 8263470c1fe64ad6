// Brother designs: .pes, .pec and .phc.
//
// All three carry their stitches in a PEC block; they differ in where it
// starts:
//   .pes  int32 at byte 8 (after "#PES" and a four-digit version)
//   .pec  byte 8 (after "#PEC0001")
//   .phc  B + 194 for "#PHC0001", B + 202 otherwise, B the int32 at byte 48
//
// PEC block of a .pes or .pec, offsets from its start:
//     36  hoop position of the block (0, 1, 2), for multi-position designs
//     48  c: number of thread codes minus 1; the c + 1 codes follow
//    514  0D 00 00 in a .pes whose block holds no stitches
//    520  design width, design height (u16 each, 0.1 mm)
//    528  stitch bytes up to 0xFF, then 228 × (c + 2) bytes of thumbnails;
//         the next block of a multi-position .pes follows them.
// PEC block of a .phc: n codes (0 counts as 1), the codes, 9 bytes, width,
// height, 2-byte words up to both 0x01B0 and 0x01E0, the stitch bytes.
//
// Stitch bytes are values alternating X and Y (Y downwards); a pair is one
// relative move:
//   0x00..0x7F        short value, 7-bit two's complement (-64..63)
//   0x80..0xFD, b     long value, 12-bit two's complement of the low nibble
//                     and b; an upper nibble of 0xA makes the move a jump
//   0xFE, x, x        colour change (the two bytes are no values)
//   0xFF              end
// 0xFE and 0xFF count only where a value starts.
//
// A .pes made for a hoop sewn in two or three positions holds one PEC block
// per position; they are placed one above the other. A .pes whose PEC block
// is unusable is read from its sewing segments instead.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "stitch/bytereader.h"
#include "formats/converters.h"
#include "formats/pessegments.h"

namespace fenwix {

namespace {

// Any other variant (13) is a .pec.

// ---------------------------------------------------------------------------
// Where the PEC block starts

constexpr std::uint64_t kPesVersionOffset = 4;
constexpr std::uint64_t kPesPecOffset = 8;
constexpr std::uint64_t kPesHoopOffset = 12;
constexpr std::uint64_t kPesBlockCountOffset = 12;
constexpr std::uint64_t kPesTextsOffset = 16;
constexpr std::size_t kPesTextCount = 5;
constexpr std::size_t kPesBytesAfterTexts = 2;
// Enough for the longest header that is read: five texts of 255 characters.
constexpr std::size_t kPesHeaderMax =
    kPesTextsOffset + kPesTextCount * 256 + kPesBytesAfterTexts + 4;

constexpr std::uint64_t kPecFileStart = 8;

constexpr std::uint64_t kPhcBaseOffset = 48;
constexpr std::string_view kPhcMagic = "#PHC0001";
constexpr std::uint64_t kPhcStartAfterMagic = 44 + 150;
constexpr std::uint64_t kPhcStartOtherwise = 44 + 158;

// ---------------------------------------------------------------------------
// Hoops

// The hoop code of a .pes; 0 for .pec and .phc.
struct HoopRow {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t code;
};
constexpr std::array<HoopRow, 9> kHoopTable{{
    {100, 100, 0},
    {130, 180, 1},
    {180, 130, 14},
    {100, 172, 10},
    {172, 100, 12},
    {130, 300, 11},
    {300, 130, 13},
    {160, 260, 15},
    {260, 160, 16},
}};

// Landscape hoops: the design is turned a quarter counter-clockwise.
constexpr bool IsRotated(std::uint8_t hoop) { return hoop == 12 || hoop == 13 || hoop == 14 || hoop == 16; }

// Hoops sewn in several positions, and the distance between two positions
// (0.1 mm); 0 for a hoop of one position.
constexpr std::int32_t PositionStep(std::uint8_t hoop) {
  switch (hoop) {
    case 10:
    case 12: return 360;
    case 11:
    case 13: return 600;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// PEC block

constexpr std::uint64_t kPositionOffset = 36;
constexpr std::uint64_t kCodeCountOffset = 48;
constexpr std::uint64_t kCodesOffset = 49;
constexpr std::uint64_t kEmptyMarkOffset = 514;
constexpr std::array<std::uint8_t, 3> kEmptyMark{0x0D, 0x00, 0x00};
constexpr std::uint64_t kSizeOffset = 520;
constexpr std::uint64_t kStitchOffset = 528;
constexpr std::size_t kThumbnailSize = 228;

constexpr std::size_t kPhcSkipAfterCodes = 9;
constexpr std::uint16_t kPhcStitchWordA = 0x01B0;
constexpr std::uint16_t kPhcStitchWordB = 0x01E0;

constexpr std::uint8_t kColorChangeByte = 0xFE;
constexpr std::uint8_t kEndByte = 0xFF;
constexpr int kColorChangeSkip = 2;
constexpr std::uint8_t kLongValueBit = 0x80;
constexpr std::uint8_t kJumpNibble = 0xA0;
constexpr std::int32_t kLongSignBit = 0x800;
constexpr std::uint8_t kShortSignBit = 0x40;

// A move longer than the whole valid range makes the stitch file invalid
// wherever it starts; bounding it keeps that outcome, stays within int32 and
// spares the splitter from cutting an absurd move into pieces.
constexpr std::int64_t kLongestMove = 2 * kMaxCoordinate + 1;

// Positions the file for streaming from `offset` (at most its end).
void SeekForStream(DesignFile& file, std::uint64_t offset) { file.Seek(std::min(offset, file.Size())); }

struct PesHeader {
  std::optional<std::uint64_t> pec_start;  // none: the offset is negative or missing
  std::uint8_t hoop = 0;
  std::uint16_t block_count = 1;
};

std::uint8_t HoopFromSize(std::uint16_t width, std::uint16_t height) {
  for (const HoopRow& row : kHoopTable) {
    if (row.width == width && row.height == height) return row.code;
  }
  return 0;
}

PesHeader ReadPesHeader(DesignFile& file) {
  std::array<std::uint8_t, kPesHeaderMax> buffer{};
  const std::span<const std::uint8_t> bytes = ReadAt(file, 0, buffer);
  PesHeader header;

  ByteReader offset(bytes, kPesPecOffset);
  const std::int32_t pec = offset.i32le();
  if (offset.ok() && pec >= 0) header.pec_start = static_cast<std::uint64_t>(pec);

  ByteReader version_reader(bytes, kPesVersionOffset);
  const std::span<const std::uint8_t> text = version_reader.Bytes(4);
  const std::string_view version(reinterpret_cast<const char*>(text.data()), text.size());

  ByteReader hoop(bytes, kPesHoopOffset);
  if (version == "0001") {
    // The hoop code itself; the size table is not consulted.
    header.hoop = hoop.u8();
    return header;
  }
  if (version != "0020") {
    // A block count; the hoop size at 16 in 0025 and 0030, in any other
    // version after five length-prefixed texts and two more bytes.
    ByteReader count(bytes, kPesBlockCountOffset);
    header.block_count = count.u16le();
    hoop.Seek(kPesTextsOffset);
    if (version != "0025" && version != "0030") {
      for (std::size_t i = 0; i < kPesTextCount; ++i) hoop.Skip(hoop.u8());
      hoop.Skip(kPesBytesAfterTexts);
    }
  }
  const std::uint16_t width = hoop.u16le();
  const std::uint16_t height = hoop.u16le();
  if (hoop.ok()) header.hoop = HoopFromSize(width, height);
  return header;
}

std::uint64_t PhcPecStart(DesignFile& file) {
  std::array<std::uint8_t, kPhcBaseOffset + 4> buffer{};
  const std::span<const std::uint8_t> bytes = ReadAt(file, 0, buffer);
  const std::string_view magic(reinterpret_cast<const char*>(bytes.data()),
                               std::min(bytes.size(), kPhcMagic.size()));
  ByteReader base_reader(bytes, kPhcBaseOffset);
  const std::int32_t base = std::max<std::int32_t>(base_reader.i32le(), 0);
  return static_cast<std::uint64_t>(base) + (magic == kPhcMagic ? kPhcStartAfterMagic : kPhcStartOtherwise);
}

// ---------------------------------------------------------------------------
// Decoding

class PecDecoder {
 public:
  PecDecoder(DesignFile& input, WorkBuffer& work, StitchWriter& writer, ThreadCodes& codes, std::uint8_t variant,
             std::uint8_t hoop, std::uint64_t pec_start)
      : input_(input),
        work_(work),
        writer_(writer),
        codes_(codes),
        variant_(variant),
        hoop_(hoop),
        step_(PositionStep(hoop)),
        pec_start_(pec_start) {}

  // Decodes the design: one block, or up to `block_count` in multi-position mode.
  void Decode(std::uint16_t block_count) {
    const bool multi_position = step_ != 0;
    if (multi_position) {
      // The first block's origin: the top position lies one step up, the
      // bottom one a step down; a position past the file's end moves nothing.
      previous_position_ = ByteAt(input_, pec_start_ + kPositionOffset).value_or(1);
      if (previous_position_ == 0) {
        writer_.jump_flag = true;
        PutMove(0, step_);
      } else if (previous_position_ == 2) {
        writer_.jump_flag = true;
        PutMove(0, -step_);
      }
    }
    displacement_x_ = 0;
    displacement_y_ = 0;
    end_of_file_ = false;
    codes_.clear();
    do {
      DecodePecBlock();
      if (block_count > 0) --block_count;
    } while (multi_position && block_count != 0 && !end_of_file_ && writer_.error() == 0);
  }

 private:
  struct BlockHeader {
    std::uint8_t position = 0;
    std::uint8_t last_code = 0;  // c: codes minus 1
    std::uint16_t width = 0;
    std::uint16_t height = 0;
  };

  void DecodePecBlock() {
    BlockHeader header;
    BlockSource source(input_, work_);
    ByteStream stream(source);
    if (variant_ == variant::kPhc) {
      SeekForStream(input_, pec_start_);
      header = ReadPhcHeader(stream);
    } else {
      header = ReadPecHeader();
      SeekForStream(input_, pec_start_ + kStitchOffset);
    }

    if (displacement_x_ != 0 || displacement_y_ != 0) {
      // Back to the origin and on to the origin of this block's position.
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
      writer_.jump_flag = true;
      const std::int64_t position_change =
          (static_cast<std::int64_t>(header.position) - previous_position_) * step_;
      PutMove(-displacement_x_, -displacement_y_ - position_change);
    }

    DecodeStitchBytes(stream, header);

    if (variant_ == variant::kPes) {
      pec_start_ += kThumbnailSize * (static_cast<std::uint64_t>(header.last_code) + 2) + kStitchOffset;
    }
    // Only a .pes has further blocks; the others stop after one anyway.
    if (input_.Size() <= pec_start_) end_of_file_ = true;
    previous_position_ = header.position;
  }

  // Fields beyond the end of the file read as 0; codes beyond it are dropped.
  BlockHeader ReadPecHeader() {
    std::array<std::uint8_t, kStitchOffset> buffer{};
    const std::span<const std::uint8_t> bytes = ReadAt(input_, pec_start_, buffer);
    BlockHeader header;
    header.position = buffer[kPositionOffset];
    header.last_code = buffer[kCodeCountOffset];
    const std::size_t code_end = std::min<std::size_t>(kCodesOffset + header.last_code + 1, bytes.size());
    for (std::size_t i = kCodesOffset; i < code_end; ++i) AddThreadCode(codes_, buffer[i]);
    ByteReader size(buffer, kSizeOffset);
    header.width = size.u16le();
    header.height = size.u16le();
    return header;
  }

  BlockHeader ReadPhcHeader(ByteStream& stream) {
    BlockHeader header;
    std::uint8_t count = stream.Next().value_or(0);
    if (count == 0) count = 1;
    for (std::uint8_t i = 0; i < count; ++i) {
      const std::optional<std::uint8_t> code = stream.Next();
      if (!code) return header;
      AddThreadCode(codes_, *code);
    }
    std::array<std::uint8_t, kPhcSkipAfterCodes + 4> fields{};
    if (!stream.Read(fields)) return header;
    ByteReader size(fields, kPhcSkipAfterCodes);
    header.width = size.u16le();
    header.height = size.u16le();
    bool seen_a = false;
    bool seen_b = false;
    std::array<std::uint8_t, 2> word{};
    while (!(seen_a && seen_b) && stream.Read(word)) {
      const std::uint16_t value = ByteReader(word).u16le();
      seen_a = seen_a || value == kPhcStitchWordA;
      seen_b = seen_b || value == kPhcStitchWordB;
    }
    return header;
  }

  // The pair state carries from one byte to the next, so a long value or a
  // skipped byte may straddle two reads of the stream.
  void DecodeStitchBytes(ByteStream& stream, const BlockHeader& header) {
    bool x_turn = true;
    bool long_pending = false;
    bool first_pair = true;
    int skip = 0;
    std::int32_t value = 0;
    std::int32_t x = 0;
    writer_.jump_flag = true;  // the first move of every block is a jump
    displacement_x_ = 0;
    displacement_y_ = 0;

    // Takes one value; a Y value completes the pair and moves.
    auto take = [&](std::int32_t v) {
      if (x_turn) {
        x = v;
      } else {
        std::int32_t y = -v;
        if (first_pair) {
          // The first move starts from the design's corner, not its first stitch.
          first_pair = false;
          x -= header.width / 2;
          y += header.height / 2;
        }
        PutMove(x, y);
      }
      x_turn = !x_turn;
    };

    while (writer_.error() == 0) {
      const std::optional<std::uint8_t> next = stream.Next();
      if (!next) break;
      const std::uint8_t b = *next;
      ++pec_start_;
      if (skip > 0) {
        --skip;
      } else if (long_pending) {
        long_pending = false;
        value |= b;
        if (value & kLongSignBit) value -= 4096;
        take(value);
      } else if (b == kColorChangeByte) {
        writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
        skip = kColorChangeSkip;
        writer_.jump_flag = true;
      } else if (b == kEndByte) {
        break;
      } else if (b & kLongValueBit) {
        long_pending = true;
        if ((b & 0xF0) == kJumpNibble) writer_.jump_flag = true;
        value = (b & 0x0F) << 8;
      } else {
        take((b & kShortSignBit) ? b - 128 : b);
      }
    }
  }

  // Every move counts towards the block's displacement (before the turn);
  // landscape hoops turn it a quarter; the jump flag holds for one move.
  void PutMove(std::int64_t dx, std::int64_t dy) {
    displacement_x_ += dx;
    displacement_y_ += dy;
    if (IsRotated(hoop_)) {
      const std::int64_t turned_x = -dy;
      dy = dx;
      dx = turned_x;
    }
    writer_.PutMove(static_cast<std::int32_t>(std::clamp(dx, -kLongestMove, kLongestMove)),
                    static_cast<std::int32_t>(std::clamp(dy, -kLongestMove, kLongestMove)));
    writer_.jump_flag = false;
  }

  DesignFile& input_;
  WorkBuffer& work_;
  StitchWriter& writer_;
  ThreadCodes& codes_;
  const std::uint8_t variant_;
  const std::uint8_t hoop_;
  const std::int32_t step_;
  std::uint64_t pec_start_;
  std::uint8_t previous_position_ = 0;
  bool end_of_file_ = false;
  // The sum of this block's moves, to return to its origin from.
  std::int64_t displacement_x_ = 0;
  std::int64_t displacement_y_ = 0;
};

}  // namespace

void ConvertBrother(DesignFile& input, WorkFile& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  bool fallback = false;
  {
    std::uint64_t pec_start = kPecFileStart;
    std::uint8_t hoop = 0;
    std::uint16_t block_count = 1;
    if (variant == variant::kPes) {
      const PesHeader header = ReadPesHeader(input);
      hoop = header.hoop;
      block_count = header.block_count;
      if (!header.pec_start || *header.pec_start >= input.Size()) {
        fallback = true;
      } else {
        pec_start = *header.pec_start;
        std::array<std::uint8_t, kEmptyMark.size()> mark{};
        const std::span<const std::uint8_t> got = ReadAt(input, pec_start + kEmptyMarkOffset, mark);
        if (got.size() == mark.size() && mark == kEmptyMark) fallback = true;
      }
    } else if (variant == variant::kPhc) {
      pec_start = PhcPecStart(input);
    }
    if (!fallback) {
      StitchWriter writer(output, work, error);
      PecDecoder decoder(input, work, writer, codes, variant, hoop, pec_start);
      decoder.Decode(block_count);
      writer.PutEndRecord();
      writer.Finish();
    }
  }
  if (fallback) ConvertPesSegments(input, output, work, codes, error);
}

}  // namespace fenwix
