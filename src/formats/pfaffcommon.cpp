// Pfaff position designs (.pcs little-endian, .pcm big-endian).
//
//   offset     width      content
//   0          1          not used
//   1          1          hoop: 2 is the small hoop, any other value the large one
//   2          uint16     colour count N
//   4          E x N      colour table (E = 4 in .pcs, 2 in .pcm); colour assignment reads it
//   4 + E N    uint16     stitch count: not used, see below
//   6 + E N    9 each     records, to the end of the file
//
// Record: X (int32), Y (int32) in 1/256 of the file's unit of 1/6 mm, then
// a type byte: 3 is a colour change (the colour index is the lowest byte of
// X; the position means nothing), 4 a jump, anything else a stitch.
//
// The positions are absolute; the needle starts at a point fixed by the hoop,
// and each record becomes the move from the previous position to its own.
//
// The stitch count in the header cannot be trusted: some programs store fewer
// than the records present, which would cut the design short, and others
// count a closing record that goes back to raw (0, 0), the hoop corner. So
// the records are read to the end of the file, and a trailing run of records
// at raw (0, 0) is dropped: it is no part of the design and would stretch its
// size to the hoop corner.

#include "formats/pfaffcommon.h"

#include <array>
#include <span>

#include "stitch/bytereader.h"
#include "stitch/numeric.h"

namespace fenwix {

namespace {

constexpr std::size_t kHoopOffset = 1;
constexpr std::size_t kColorCountOffset = 2;
constexpr std::size_t kColorTableOffset = 4;
constexpr std::size_t kStitchCountSize = 2;

constexpr std::size_t kPositionRecordSize = 9;
constexpr std::size_t kTypeOffset = 8;

constexpr std::uint8_t kSmallHoop = 2;
constexpr std::uint8_t kColorChangeType = 3;
constexpr std::uint8_t kJumpType = 4;

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
constexpr Position kSmallHoopStart{400, 400};
constexpr Position kLargeHoopStart{600, 575};
constexpr Position kHoopCorner{0, 0};

// A component beyond one metre is dropped, and a move to the same point
// writes nothing.
constexpr WriterConfig kPfaffWriter{
    RecordRules{}, MoveRules{.clamp_to_range = true, .write_zero_move = false}};

// 1/256 of 1/6 mm to tenths of a millimetre: p * 5 / 768, halves to even.
constexpr std::int32_t ScalePosition(std::int32_t raw) {
  return static_cast<std::int32_t>(RoundDivHalfEven(std::int64_t{raw} * 5, 768));
}
static_assert(ScalePosition(768) == 5 && ScalePosition(384) == 2 && ScalePosition(1152) == 8);
static_assert(ScalePosition(-384) == -2 && ScalePosition(-1152) == -8);

class PfaffDecoder {
 public:
  PfaffDecoder(StitchWriter& writer, const PfaffLayout& layout, Position start, ThreadCodes& codes)
      : writer_(writer), layout_(layout), previous_(start), codes_(codes) {}

  void DecodeRecord(RecordSource<kPositionRecordSize>::Record record) {
    const std::uint8_t type = record[kTypeOffset];
    if (type == kColorChangeType) {
      EndCornerRun();
      DecodeColorChange(record[layout_.color_index_byte]);
    } else {
      ByteReader reader(record);
      const std::int32_t x = reader.i32(layout_.byte_order);
      const std::int32_t y = reader.i32(layout_.byte_order);
      const bool jump = type == kJumpType;
      if (x == 0 && y == 0) {
        // Held back until a record elsewhere shows that the run does not end the file.
        if (!corner_run_) corner_jump_ = jump;
        corner_run_ = true;
      } else {
        EndCornerRun();
        MoveTo(Position{ScalePosition(x), ScalePosition(y)}, jump);
      }
    }
    first_ = false;
  }

 private:
  void DecodeColorChange(std::uint8_t color_index) {
    // The first block's colour comes from a change in front of everything,
    // which needs no record of its own.
    if (first_) {
      codes_.clear();
    } else {
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
    }
    AddThreadCode(codes_, color_index);
  }

  // A held-back run at the hoop corner turned out to be part of the design:
  // every record of it goes to the same point, so one move stands for all.
  void EndCornerRun() {
    if (!corner_run_) return;
    corner_run_ = false;
    MoveTo(kHoopCorner, corner_jump_);
  }

  void MoveTo(Position to, bool jump) {
    writer_.PutMove(to.x - previous_.x, to.y - previous_.y, jump ? kind::kJump : kind::kStitch);
    previous_ = to;
  }

  StitchWriter& writer_;
  const PfaffLayout& layout_;
  Position previous_;
  ThreadCodes& codes_;
  bool first_ = true;
  bool corner_run_ = false;
  bool corner_jump_ = false;
};

}  // namespace

void ConvertPfaffPositions(DesignFile& input, WorkFile& output,
                           const PfaffLayout& layout, WorkBuffer& work, ThreadCodes& codes,
                           ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kPfaffWriter);

  std::array<std::uint8_t, kColorTableOffset> header_bytes{};
  const std::span<const std::uint8_t> header = ReadAt(input, 0, header_bytes);
  // A file too short for the hoop byte takes the large hoop; one too short
  // for the colour count has no records.
  const bool small_hoop = header.size() > kHoopOffset && header[kHoopOffset] == kSmallHoop;
  ByteReader header_reader(header, kColorCountOffset);  // reads 0 when short
  const std::uint16_t color_count = header_reader.u16(layout.byte_order);

  // The first colour block keeps colour 0 unless a change in front names another.
  codes.assign(1, 0);
  PfaffDecoder decoder(writer, layout, small_hoop ? kSmallHoopStart : kLargeHoopStart, codes);
  input.Seek(kColorTableOffset + layout.color_entry_size * color_count + kStitchCountSize);
  // A trailing piece shorter than a record is ignored.
  RecordSource<kPositionRecordSize> records(input, work);
  while (error == 0 && records.Next()) decoder.DecodeRecord(records.record());
  // The format has no end code.
  writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
