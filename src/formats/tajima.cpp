// Tajima three-byte records (.dst, .tap, .exy, .t01).
//
// A header of a fixed size per variant (skipped unread, no magic), then
// records b0 b1 b2 to the end of the file. Each record moves by (dx, dy) in
// balanced ternary, one bit for the plus and one for the minus of every power
// of three:
//
//          bit 7  bit 6  bit 5  bit 4  bit 3  bit 2  bit 1  bit 0
//   b0     y+1    y-1    y+9    y-9    x-9    x+9    x-1    x+1
//   b1     y+3    y-3    y+27   y-27   x-27   x+27   x-3    x+3
//   b2     cmd    cmd    y+81   y-81   x-81   x+81   cmd    cmd
//
// b2's command bits: 00 stitch, 10 jump, 11 colour change (with bits 0 and 1
// set and no +-81 pair doubled); 0xF3 ends the design. A record never moves
// more than 121 per axis, so it always fits one stitch record.
//
// Where a run of jumps begins, a marker record is slipped in before it; a
// jump of (+13, -1) cancelled at once by (-13, +1) becomes a single marker.

#include <array>
#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t RecordStart(std::uint8_t variant) {
  switch (variant) {
    case variant::kTap: return 0;
    case variant::kExy: return 256;
    case variant::kT01: return 12;
    case variant::kDst:
    default: return 512;
  }
}

constexpr std::uint8_t kEndCommand = 0xF3;
constexpr int kNoValue = 99;

// The bit of a digit's plus and minus in a code, lowest power first (1, 3, 9, 27).
struct DigitBits {
  std::array<std::uint8_t, 4> plus;
  std::array<std::uint8_t, 4> minus;
};
// x code = (b0 & 0x0F) << 4 | (b1 & 0x0F); y code = (b0 & 0xF0) | (b1 >> 4).
constexpr DigitBits kXBits{{0x10, 0x01, 0x40, 0x04}, {0x20, 0x02, 0x80, 0x08}};
constexpr DigitBits kYBits{{0x80, 0x08, 0x20, 0x02}, {0x40, 0x04, 0x10, 0x01}};

// The code of v in -40..40, one bit per non-zero balanced-ternary digit.
constexpr std::uint8_t TernaryCode(int v, const DigitBits& bits) {
  std::uint8_t code = 0;
  for (int digit = 0; digit < 4; ++digit) {
    int r = ((v % 3) + 3) % 3;  // 0, 1 or 2 (2 is the digit -1)
    if (r == 1) code |= bits.plus[digit];
    if (r == 2) code |= bits.minus[digit];
    v = (v - (r == 2 ? -1 : r)) / 3;
  }
  return code;
}

// The 81 codes by value; the only ones with no plus/minus pair doubled.
constexpr std::array<std::uint8_t, 81> MakeCodes(const DigitBits& bits) {
  std::array<std::uint8_t, 81> table{};
  for (int i = 0; i < 81; ++i) table[i] = TernaryCode(i - 40, bits);
  return table;
}
constexpr std::array<std::uint8_t, 81> TernaryXCodes = MakeCodes(kXBits);
constexpr std::array<std::uint8_t, 81> TernaryYCodes = MakeCodes(kYBits);
static_assert(TernaryXCodes[0] == 0xAA && TernaryXCodes[1] == 0x8A && TernaryXCodes[5] == 0x98);
static_assert(TernaryXCodes[40] == 0x00 && TernaryXCodes[80] == 0x55);
static_assert(TernaryYCodes[0] == 0x55 && TernaryYCodes[3] == 0x51 && TernaryYCodes[80] == 0xAA);

// Code to value, kNoValue for the codes with a doubled pair.
constexpr std::array<int, 256> Invert(const std::array<std::uint8_t, 81>& codes) {
  std::array<int, 256> values{};
  for (int& v : values) v = kNoValue;
  for (int i = 0; i < 81; ++i) values[codes[i]] = i - 40;
  return values;
}
constexpr std::array<int, 256> kXValues = Invert(TernaryXCodes);
constexpr std::array<int, 256> kYValues = Invert(TernaryYCodes);

enum class Command { kStitch, kJump, kColorChange, kEnd, kOther };

Command Classify(std::uint8_t b2) {
  if (b2 == kEndCommand) return Command::kEnd;
  const bool listed = (b2 & 0x03) == 0x03 && (b2 & 0x30) != 0x30 && (b2 & 0x0C) != 0x0C;
  if (!listed) return Command::kOther;
  switch (b2 >> 6) {
    case 0: return Command::kStitch;
    case 2: return Command::kJump;
    case 3: return Command::kColorChange;
    default: return Command::kOther;
  }
}

class TajimaDecoder {
 public:
  explicit TajimaDecoder(StitchWriter& writer) : writer_(writer) {}

  bool end_seen() const { return end_seen_; }

  void DecodeTajimaRecord(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    if (b2 == kEndCommand) end_seen_ = true;
    const int x = kXValues[static_cast<std::uint8_t>(((b0 & 0x0F) << 4) | (b1 & 0x0F))];
    const int y = kYValues[static_cast<std::uint8_t>((b0 & 0xF0) | (b1 >> 4))];
    if (x == kNoValue || y == kNoValue) return;  // a doubled plus/minus bit: skipped
    int dx = x;
    int dy = y;
    if (b2 & 0x04) dx += 81;
    if (b2 & 0x08) dx -= 81;
    if (b2 & 0x20) dy += 81;
    if (b2 & 0x10) dy -= 81;

    std::uint8_t k = kind::kStitch;
    switch (Classify(b2)) {
      case Command::kStitch: k = kind::kStitch; break;
      case Command::kJump: k = kind::kJump; break;
      case Command::kColorChange: k = kind::kColorChange; break;
      case Command::kEnd: k = kind::kEnd; break;
      case Command::kOther:
        if (dx == 0 && dy == 0) return;
        k = kind::kStitch;
        break;
    }
    Write(SignedStep(k, dx, dy));
  }

 private:
  static constexpr StitchRecord kMarker{kMarkerFlags, 0, 0};
  // A jump of (+13, -1) and its undoing (-13, +1).
  static constexpr StitchRecord kOutJump{0xC1, 1, 13};
  static constexpr StitchRecord kBackJump{0xA1, 1, 13};

  static bool IsJump(std::uint8_t flags) { return IsJumpKind(flags & kKindMask); }
  static bool IsMarker(std::uint8_t flags) { return IsMarkerKind(flags & kKindMask); }

  void Put(const StitchRecord& r) { writer_.PutStitchRecord(r); }

  void Write(const StitchRecord& record) {
    if (record == kBackJump && last_ == kOutJump) {
      // The two jumps cancel: one marker stands for both.
      writer_.RemoveLastRecord();
      last_.flags = before_last_flags_;
      Put(kMarker);
      Remember(kMarker);
      return;
    }
    if (IsJump(record.flags) && IsJump(last_.flags) && !IsJump(before_last_flags_) &&
        !IsMarker(before_last_flags_)) {
      // A run of jumps begins with the last record: the marker goes before it.
      const StitchRecord first_jump = last_;
      writer_.RemoveLastRecord();
      Put(kMarker);
      Put(first_jump);
    }
    Put(record);
    Remember(record);
  }

  void Remember(const StitchRecord& record) {
    before_last_flags_ = last_.flags;
    last_ = record;
  }

  StitchWriter& writer_;
  bool end_seen_ = false;
  // The start of a design looks as if two jumps had just been written.
  StitchRecord last_{kind::kJump, 0, 0};
  std::uint8_t before_last_flags_ = kind::kJump;
};

}  // namespace

void ConvertTajima(DesignFile& input, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kTranslatingWriter);
  TajimaDecoder decoder(writer);
  input.Seek(RecordStart(variant));
  RecordSource<kRecordSize> records(input, work);
  while (!decoder.end_seen() && error == 0 && records.Next()) {
    const auto r = records.record();
    decoder.DecodeTajimaRecord(r[0], r[1], r[2]);
  }
  if (!decoder.end_seen()) decoder.DecodeTajimaRecord(0, 0, kEndCommand);
  writer.Finish();
}

}  // namespace fenwix
