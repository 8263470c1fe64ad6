// Janome .sew and .jef, Elna .emd: two-byte stitch pairs.
//
// Only the stitches are read here; the thread colours (the .sew and .jef code
// lists, the .emd ".col" companion) are read by colour assignment. Where the
// pairs begin depends on the kind:
//
//   .sew   byte 7544, after the colour list and a header of fixed size
//   .jef   the offset stored as int32 little-endian at byte 0
//   .emd   byte 48
//
// The pairs run to an end command or to the end of the file. A pair a b with
// a != 0x80 moves the needle by (a, b), two signed bytes, Y upwards. A pair
// 80 c is a command:
//
//                  .sew/.jef   .emd
//   colour change     01        2A     written at once
//   jump              02        80     the next displacement is merged into
//                                      the one after it, written as a jump
//   merge             --        7D     the same merging, without a jump
//   end               10        90 FD
//
// Every other code is ignored.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "stitch/bytereader.h"
#include "formats/converters.h"
#include "stitch/numeric.h"

namespace fenwix {

namespace {

constexpr std::size_t kPairSize = 2;
constexpr std::uint8_t kCommandByte = 0x80;

struct CommandCodes {
  std::uint8_t color_change;
  std::uint8_t jump;
  std::optional<std::uint8_t> merge;
  std::array<std::uint8_t, 2> end;
};
constexpr CommandCodes kJanomeCodes{0x01, 0x02, std::nullopt, {0x10, 0x10}};
constexpr CommandCodes kElnaCodes{0x2A, 0x80, 0x7D, {0x90, 0xFD}};

// 64 bits: pairs after a jump or merge command add up without output, and a
// hostile file may repeat them for as long as it likes.
struct Displacement {
  std::int64_t dx = 0;
  std::int64_t dy = 0;
};

// Added to the first .sew displacement only.
constexpr Displacement kSewFirstCorrection{-175, 99};

constexpr std::uint64_t kSewFirstPair = 7544;
constexpr std::uint64_t kEmdFirstPair = 48;
constexpr std::uint64_t kJefStitchOffsetAt = 0;

// A zero displacement writes nothing.
constexpr WriterConfig kJanomeWriter{RecordRules{}, MoveRules{.write_zero_move = false}};

class JanomeDecoder {
 public:
  JanomeDecoder(StitchWriter& writer, const CommandCodes& codes, std::optional<Displacement> first_correction)
      : writer_(writer), codes_(codes), first_correction_(first_correction) {}

  bool ended() const { return ended_; }

  void DecodeJanomePair(std::uint8_t a, std::uint8_t b) {
    if (a == kCommandByte) {
      Command(b);
      return;
    }
    pending_.dx += static_cast<std::int8_t>(a);
    pending_.dy += static_cast<std::int8_t>(b);
    if (first_correction_) {
      pending_.dx += first_correction_->dx;
      pending_.dy += first_correction_->dy;
      first_correction_.reset();
    }
    if (output_pending_) PutMove();
    output_pending_ = true;
  }

 private:
  void Command(std::uint8_t code) {
    if (code == codes_.color_change) {
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
    } else if (code == codes_.jump) {
      output_pending_ = false;
      writer_.jump_flag = true;
    } else if (codes_.merge && code == *codes_.merge) {
      output_pending_ = false;
    } else if (code == codes_.end[0] || code == codes_.end[1]) {
      ended_ = true;
    }
  }

  // Writes the pending displacement and starts a new one. A jump is followed
  // by a zero-length stitch: the renderer draws neither a jump nor the record
  // right after it, and the next real stitch must be drawn.
  void PutMove() {
    // A move longer than any accepted design is wide fails the design anyway;
    // the clamp only keeps the sum within what PutMove takes.
    constexpr std::int64_t kLongestMove = 2 * kMaxCoordinate + 1;
    writer_.PutMove(static_cast<std::int32_t>(std::clamp(pending_.dx, -kLongestMove, kLongestMove)),
                    static_cast<std::int32_t>(std::clamp(pending_.dy, -kLongestMove, kLongestMove)));
    pending_ = {};
    if (writer_.jump_flag) {
      writer_.PutStitchRecord(kZeroStitchFlags, 0, 0);
      writer_.jump_flag = false;
    }
  }

  StitchWriter& writer_;
  const CommandCodes& codes_;
  std::optional<Displacement> first_correction_;
  Displacement pending_;
  bool output_pending_ = true;
  bool ended_ = false;
};

// Where the first pair lies, or nothing when a .jef is too short to say.
std::optional<std::uint64_t> FirstPair(DesignFile& input, std::uint8_t variant) {
  switch (variant) {
    case variant::kSew: return kSewFirstPair;
    case variant::kEmd: return kEmdFirstPair;
    case variant::kJef:
    default: return ReadOffsetAt(input, kJefStitchOffsetAt);
  }
}

// One conversion of the design into `output`, finished or emptied.
void ConvertOnce(DesignFile& input, WorkFile& output,
                 std::uint8_t variant, const std::optional<Displacement>& first_correction, WorkBuffer& work,
                 ErrorFlag& error) {
  const std::optional<std::uint64_t> first_pair = FirstPair(input, variant);
  if (!first_pair) {
    error = 1;
    return;
  }
  StitchWriter writer(output, work, error, kJanomeWriter);
  JanomeDecoder decoder(writer, variant == variant::kEmd ? kElnaCodes : kJanomeCodes, first_correction);
  input.Seek(*first_pair);
  RecordSource<kPairSize> pairs(input, work);
  while (!decoder.ended() && error == 0 && pairs.Next()) {
    const auto pair = pairs.record();
    decoder.DecodeJanomePair(pair[0], pair[1]);
  }
  // A displacement still pending after a jump at the end is dropped.
  writer.PutEndRecord();
  writer.Finish();
}

// The shift that puts the middle of a finished stitch file's extent at the
// origin. P and Q run as -X and -Y.
Displacement Centring(const WorkFile& finished) {
  if (finished.Size() < StitchFileHeader::kFilledSize) return {};
  const StitchFileHeader h =
      StitchFileHeader::Decode(finished.bytes().first<StitchFileHeader::kFilledSize>());
  return Displacement{static_cast<std::int32_t>(RoundDivHalfEven(h.max_p + h.min_p, 2)),
                      static_cast<std::int32_t>(RoundDivHalfEven(h.max_q + h.min_q, 2))};
}

}  // namespace

void ConvertJanome(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  const std::optional<Displacement> correction =
      variant == variant::kSew ? std::optional<Displacement>(kSewFirstCorrection) : std::nullopt;
  ConvertOnce(design, output, variant, correction, work, error);
  // An .emd design is centred on the middle of its extent, known only once it
  // has been converted: a second run shifts its first displacement.
  if (variant == variant::kEmd && error == 0) {
    ConvertOnce(design, output, variant, Centring(output), work, error);
  }
}

}  // namespace fenwix
