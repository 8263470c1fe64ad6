// .pes sewing segments: the objects of the design as the editing software
// keeps them, read when the PEC block cannot be used.
//
// The section starts behind the class name "CSewSeg". Each object is read as
// 4-byte groups g0 g1 g2 g3 from two bytes before its data, those two bytes
// taken as 03 80 so that the object starts with a marker:
//   marker           g1 & 0xF0 = 0x80; g2 = 1 starts a jump segment
//   segment header   the group after a marker: colour index (u16), count n (u16)
//   coordinates      n groups of x, y (i16 each, Y downwards)
//   end of object    a group other than a marker right after the coordinates:
//                    the colour table's entry count (u16), then 4 bytes per entry
// A further object follows when the byte after the colour table and the one
// 64 bytes on are both 0x80 (class references). The translation of an
// object, two floats, lies 41 bytes before the end of "CSewSeg" for the
// first object and 30 bytes before the data of a later one.
//
// Points are absolute; the moves between them are written. The first point
// of every segment is where the needle arrives, so it is not sewn to.

#include "formats/pessegments.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "stitch/bytereader.h"

namespace fenwix {

namespace {

constexpr std::string_view kSectionName = "CSewSeg";
constexpr std::uint64_t kLimitOffset = 8;  // the PEC offset: the segments end before it

constexpr std::int64_t kFirstTranslationBack = 41;
constexpr std::int64_t kLaterTranslationBack = 30;
constexpr std::int64_t kDataBack = 2;
constexpr std::array<std::uint8_t, 2> kObjectStart{0x03, 0x80};
constexpr std::size_t kGroupSize = 4;
using Group = std::array<std::uint8_t, kGroupSize>;

constexpr std::uint8_t kMarkerMask = 0xF0;
constexpr std::uint8_t kMarkerBits = 0x80;
constexpr std::uint8_t kJumpSegment = 1;
constexpr std::int64_t kColorTableCountSize = 2;
constexpr std::int64_t kColorTableEntrySize = 4;
constexpr std::uint8_t kClassReference = 0x80;
constexpr std::int64_t kObjectGap = 64;

// The offset just behind the first "CSewSeg", or none.
std::optional<std::int64_t> FindSection(DesignFile& input, WorkBuffer& work) {
  BlockSource source(input, work);
  std::array<char, kSectionName.size()> window{};
  std::size_t held = 0;
  std::int64_t examined = 0;
  for (;;) {
    const std::span<const std::uint8_t> block = source.Next();
    if (block.empty()) return std::nullopt;
    for (const std::uint8_t b : block) {
      ++examined;
      if (held == window.size()) {
        std::copy(window.begin() + 1, window.end(), window.begin());
        --held;
      }
      window[held++] = static_cast<char>(b);
      if (std::string_view(window.data(), held) == kSectionName) return examined;
    }
  }
}

// The nearest integer (halves to even), kept in 16 bits: a larger value
// wraps, and a value that is no number counts as 0.
std::int16_t NearestInt16(float value) {
  if (!std::isfinite(value)) return 0;
  const double wrapped = std::fmod(std::nearbyint(static_cast<double>(value)), 65536.0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(wrapped) & 0xFFFF));
}

std::int16_t Wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

class SegmentReader {
 public:
  SegmentReader(DesignFile& input, WorkBuffer& work, StitchWriter& writer, ThreadCodes& codes, std::int64_t limit)
      : input_(input), work_(work), writer_(writer), codes_(codes), limit_(limit) {}

  void ReadObjects(std::int64_t section_end) {
    p_ = section_end;
    for (std::int64_t index = 0; writer_.error() == 0; ++index) {
      ReadTranslation(index);
      done_ = false;
      // Only the design's first object says where the needle starts and its first colour.
      first_ = index == 0;
      segment_end_ = 0;
      writer_.jump_flag = false;
      jump_segment_ = false;
      after_header_ = false;
      p_ = std::max<std::int64_t>(p_ - kDataBack, 0);
      ReadSegments();
      // The file ended inside the object: nothing follows it.
      if (!done_) return;
      // The colour table is skipped by the count it states itself: the
      // colour changes written for an object also count the change into its
      // first colour, which its table does not list.
      p_ += kColorTableEntrySize * color_table_count_ - kColorTableCountSize;
      if (p_ + 1 > limit_ || ByteAt(input_, static_cast<std::uint64_t>(std::max<std::int64_t>(p_, -1) + 1)) != kClassReference) return;
      p_ += kObjectGap;
      if (p_ > limit_ || ByteAt(input_, static_cast<std::uint64_t>(std::max<std::int64_t>(p_, 1) - 1)) != kClassReference) return;
    }
  }

 private:
  void ReadTranslation(std::int64_t index) {
    const std::int64_t back = index == 0 ? kFirstTranslationBack : kLaterTranslationBack;
    p_ = std::max(p_, back);
    std::array<std::uint8_t, 8> bytes{};  // missing bytes read as 0
    ReadAt(input_, static_cast<std::uint64_t>(p_ - back), bytes);
    ByteReader reader(bytes);
    offset_x_ = NearestInt16(std::bit_cast<float>(reader.u32le()));
    offset_y_ = NearestInt16(std::bit_cast<float>(reader.u32le()));
  }

  void ReadSegments() {
    input_.Seek(std::min(static_cast<std::uint64_t>(p_), input_.Size()));
    RecordSource<kGroupSize> groups(input_, work_);
    for (bool object_start = true; !done_ && writer_.error() == 0 && groups.Next(); object_start = false) {
      Group group;
      std::copy_n(groups.record().begin(), kGroupSize, group.begin());
      // The object's data begins with a marker, whatever the bytes say.
      if (object_start) std::copy(kObjectStart.begin(), kObjectStart.end(), group.begin());
      ExamineGroup(group);
      p_ += kGroupSize;
    }
  }

  void ExamineGroup(const Group& group) {
    ByteReader reader(group);
    const std::int32_t low = reader.u16le();
    const std::int32_t high = reader.u16le();
    if ((group[1] & kMarkerMask) == kMarkerBits) {
      header_pending_ = true;
      jump_segment_ = group[2] == kJumpSegment;
      if (jump_segment_) writer_.jump_flag = true;
    } else if (header_pending_) {
      ReadSegmentHeader(static_cast<std::uint16_t>(low), high);
    } else if (p_ == segment_end_) {
      done_ = true;
      color_table_count_ = low;
    } else {
      TakePoint(Wrap16(offset_x_ + static_cast<std::int16_t>(low)),
                Wrap16(-static_cast<std::int16_t>(high) - offset_y_));
    }
  }

  void ReadSegmentHeader(std::uint16_t color, std::int32_t count) {
    header_pending_ = false;
    if (first_) {
      color_ = color;
      AddThreadCode(codes_, static_cast<std::uint8_t>(color & 0xFF));
    }
    segment_end_ = p_ + static_cast<std::int64_t>(kGroupSize) * (1 + count);
    if (color != color_) {
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
      color_ = color;
      AddThreadCode(codes_, static_cast<std::uint8_t>(color & 0xFF));
    }
    after_header_ = true;
  }

  void TakePoint(std::int16_t x, std::int16_t y) {
    if (first_) {
      // The design's first point is where the needle starts.
      previous_x_ = x;
      previous_y_ = y;
      first_ = false;
    } else if (!jump_segment_ && !after_header_) {
      writer_.PutMove(x - previous_x_, y - previous_y_);
      previous_x_ = x;
      previous_y_ = y;
      writer_.jump_flag = false;
    } else if (after_header_) {
      // A segment's first point repeats where the needle already is.
      after_header_ = false;
    }
    // Points of a jump segment are passed over: the next stitch jumps there.
  }

  DesignFile& input_;
  WorkBuffer& work_;
  StitchWriter& writer_;
  ThreadCodes& codes_;
  const std::int64_t limit_;

  std::int64_t p_ = 0;  // file offset of the group being examined
  std::int16_t offset_x_ = 0;
  std::int16_t offset_y_ = 0;
  std::uint16_t color_ = 0;
  std::int16_t previous_x_ = 0;
  std::int16_t previous_y_ = 0;
  bool header_pending_ = false;  // across objects: cleared once, not per object
  bool done_ = false;
  bool first_ = true;
  bool jump_segment_ = false;
  bool after_header_ = false;
  std::int64_t segment_end_ = 0;
  std::int64_t color_table_count_ = 0;
};

}  // namespace

void ConvertPesSegments(DesignFile& input, WorkFile& output,
                        WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  input.Seek(0);  // also when the PEC reader has read the design before
  const std::optional<std::int64_t> section = FindSection(input, work);
  if (!section) {
    DeleteWorkFile(output);
    error = 1;
    return;
  }
  std::array<std::uint8_t, 4> limit_bytes{};
  ReadAt(input, kLimitOffset, limit_bytes);
  const std::int32_t limit = ByteReader(limit_bytes).i32le();

  StitchWriter writer(output, work, error);
  codes.clear();
  SegmentReader reader(input, work, writer, codes, limit);
  reader.ReadObjects(*section);
  writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
