// Melco .exp and Data-Stitch .stx: two-byte moves with escape commands.
//
// An .exp file is nothing but pairs, from byte 0 to the end of the file (no
// header, no end code). An .stx file carries the same pairs from the offset
// stored as int32 little-endian at byte 20; its palette and colour list
// before them are read by colour assignment.
//
// A pair a b with a != 0x80 moves the needle by (a, b), two signed bytes,
// Y upwards. A pair 80 c is an escape: command c writes nothing itself but
// gives its kind to the next move, and kinds pending together combine by OR
// (a colour change and a jump give 0x89):
//
//   01                     colour change (0x88)
//   03 05 07 ... 0F        colour change to needle 1..7 (0x89..0x8F)
//   02 04 06               jump (0x81)
//   80                     marker check: a next move of exactly (7, 0) is a marker
//   anything else          nothing

#include <bit>
#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t kStxPairOffsetAt = 20;
constexpr std::size_t kPairSize = 2;

constexpr std::uint8_t kEscape = 0x80;
constexpr std::uint8_t kMarkerCheck = 0x80;
constexpr std::uint8_t kLastNeedleCommand = 0x0F;
// The move that the marker check turns into a marker.
constexpr std::int8_t kMarkerDx = 7;
constexpr std::int8_t kMarkerDy = 0;

constexpr bool IsJumpCommand(std::uint8_t c) { return c == 0x02 || c == 0x04 || c == 0x06; }
// Odd commands 01..0F: the colour-change kinds 0x88..0x8F, as bit (c / 2) of a mask.
constexpr bool IsColorCommand(std::uint8_t c) { return c % 2 == 1 && c <= kLastNeedleCommand; }
constexpr int kChangeKinds = 8;                  // 0x88..0x8F
constexpr std::uint8_t kPlainChangeBit = 0x01;  // the bit of kind 0x88

class ExpDecoder {
 public:
  explicit ExpDecoder(StitchWriter& writer) : writer_(writer) {}

  // The colour-change kinds written, bit n for kind 0x88 + n.
  std::uint8_t used_changes() const { return used_changes_; }

  void DecodeExpPair(std::uint8_t a, std::uint8_t b) {
    if (a == kEscape) {
      Command(b);
      return;
    }
    std::uint8_t flags = kRecordBit;
    for (int n = 0; n < kChangeKinds; ++n) {
      if ((pending_changes_ >> n) & 1) flags |= static_cast<std::uint8_t>(kind::kColorChange + n);
    }
    used_changes_ |= pending_changes_;
    pending_changes_ = 0;
    if (pending_jump_) flags |= kind::kJump;
    pending_jump_ = false;
    auto dx = static_cast<std::int8_t>(a);
    auto dy = static_cast<std::int8_t>(b);
    if (marker_check_) {
      marker_check_ = false;
      if (dx == kMarkerDx && dy == kMarkerDy) {
        flags |= kind::kMarker;
        dx = 0;
        dy = 0;
      }
    }
    // The flag bytes are stored as they are: a zero magnitude gets its sign
    // bit here. dY may be -128, a magnitude of 128 in the record.
    writer_.PutStitchRecord(SignedStep(flags, dx, dy));
  }

 private:
  void Command(std::uint8_t c) {
    if (IsColorCommand(c)) {
      pending_changes_ |= static_cast<std::uint8_t>(1u << (c / 2));
    } else if (IsJumpCommand(c)) {
      pending_jump_ = true;
    } else if (c == kMarkerCheck) {
      marker_check_ = true;
    }
  }

  StitchWriter& writer_;
  std::uint8_t pending_changes_ = 0;
  std::uint8_t used_changes_ = 0;
  bool pending_jump_ = false;
  bool marker_check_ = false;
};

// Where the pairs begin, or nothing when an .stx is too short to say.
std::optional<std::uint64_t> FirstPair(DesignFile& input, std::uint8_t variant) {
  if (variant != variant::kStx) return 0;
  return ReadOffsetAt(input, kStxPairOffsetAt);
}

// Some designs number every colour change with one and the same needle
// command. Drawn by needle numbers, all their colours would be one; their
// changes are made plain ones in the finished stitch file, so that each
// advances to the next thread. The records' sign bits are kept.
void FoldSingleNeedle(WorkFile& stitches) {
  const std::span<std::uint8_t> records = stitches.bytes().subspan(std::min<std::size_t>(stitches.bytes().size(), kStitchHeaderSize));
  for (std::size_t i = 0; i + 2 < records.size(); i += kRecordSize) {
    const std::uint8_t k = records[i] & kKindMask;
    if (k == kind::kEnd) break;
    if (k > kind::kColorChange && k < kind::kColorChange + kChangeKinds) {
      records[i] = static_cast<std::uint8_t>((records[i] & (kSignX | kSignY)) | kind::kColorChange);
    }
  }
}

}  // namespace

void ConvertExp(DesignFile& input, WorkFile& output, std::uint8_t variant,
                WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  const std::optional<std::uint64_t> first_pair = FirstPair(input, variant);
  if (!first_pair) {
    error = 1;
    return;
  }
  std::uint8_t used_changes = 0;
  {
    StitchWriter writer(output, work, error, kTranslatingWriter);
    ExpDecoder decoder(writer);
    input.Seek(*first_pair);
    RecordSource<kPairSize> pairs(input, work);
    while (error == 0 && pairs.Next()) {
      const auto pair = pairs.record();
      decoder.DecodeExpPair(pair[0], pair[1]);
    }
    // The format has no end code: the end of the file ends the design.
    writer.PutEndRecord();
    writer.Finish();
    used_changes = decoder.used_changes();
  }
  if (error == 0 && std::popcount(used_changes) == 1 && used_changes != kPlainChangeBit) {
    FoldSingleNeedle(output);
  }
}

}  // namespace fenwix
