// Bits & Volts .bro.
//
// Nothing before offset 256 is used. From there to the end of the file come
// two-byte pairs a n:
//   a = 0x80    control sequence: n control bytes follow the pair, and after
//               them one long move of two pairs, X then Y, each a signed
//               16-bit little-endian value; a long move is a jump
//   otherwise   a step: dx = a, dy = n, each a signed byte
// Both axes keep their signs (Y grows upwards, as in the stitch file).
//
// Control bytes:
//   1, 3        marker
//   2           colour change
//   E0..E8      colour change to needle 1..9
//   7E          the design ends after the long move that follows
//   any other   nothing
// The file marks colour changes but names no colours: no thread codes.

#include <array>
#include <optional>
#include <span>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t kPairsOffset = 256;
constexpr std::size_t kPairSize = 2;

constexpr std::uint8_t kEscape = 0x80;
constexpr std::uint8_t kMarkerControl = 1;
constexpr std::uint8_t kColorChangeControl = 2;
constexpr std::uint8_t kOtherMarkerControl = 3;
constexpr std::uint8_t kFirstNeedleControl = 0xE0;  // needle 1
constexpr std::uint8_t kLastNeedleControl = 0xE8;   // needle 9
constexpr std::uint8_t kEndAfterLongMove = 0x7E;

// A component beyond one metre is dropped; every piece of a move carries the
// same flags, so a step cut in two stays a stitch and a long move stays a jump.
constexpr WriterConfig kBroWriter{
    RecordRules{}, MoveRules{.clamp_to_range = true, .cut_marking = CutMarking::kNone}};

class BroDecoder {
 public:
  explicit BroDecoder(StitchWriter& writer) : writer_(writer) {}

  bool ended() const { return ended_; }

  // Decodes one pair; a control sequence takes its control bytes from
  // `stream`, however they fall across blocks.
  void DecodeBroPair(std::span<const std::uint8_t, kPairSize> pair, ByteStream& stream) {
    const std::uint8_t a = pair[0];
    const std::uint8_t n = pair[1];
    switch (expect_) {
      case Expect::kStep:
        if (a == kEscape) {
          DecodeControlSequence(n, stream);
          expect_ = Expect::kLongX;
        } else {
          writer_.PutMove(static_cast<std::int8_t>(a), static_cast<std::int8_t>(n));
        }
        break;
      case Expect::kLongX:
        long_x_ = ByteReader(pair).i16le();
        expect_ = Expect::kLongY;
        break;
      case Expect::kLongY:
        writer_.PutMove(long_x_, ByteReader(pair).i16le(), kind::kJump);
        expect_ = Expect::kStep;
        if (end_after_long_) {
          writer_.PutEndRecord();
          ended_ = true;
        }
        break;
    }
  }

 private:
  enum class Expect { kStep, kLongX, kLongY };

  void DecodeControlSequence(std::uint8_t count, ByteStream& stream) {
    for (int i = 0; i < count; ++i) {
      // A file that ends inside the sequence has nothing more to decode.
      const std::optional<std::uint8_t> control = stream.Next();
      if (!control) return;
      DecodeControlByte(*control);
    }
  }

  void DecodeControlByte(std::uint8_t control) {
    if (control == kMarkerControl || control == kOtherMarkerControl) {
      writer_.PutStitchRecord(kMarkerFlags, 0, 0);
    } else if (control == kColorChangeControl) {
      writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
    } else if (control >= kFirstNeedleControl && control <= kLastNeedleControl) {
      const int needle = control - kFirstNeedleControl + 1;
      writer_.PutStitchRecord(static_cast<std::uint8_t>(kind::kColorChange + needle), 0, 0);
    } else if (control == kEndAfterLongMove) {
      end_after_long_ = true;
    }
  }

  StitchWriter& writer_;
  Expect expect_ = Expect::kStep;
  std::int16_t long_x_ = 0;
  bool end_after_long_ = false;
  bool ended_ = false;
};

}  // namespace

void ConvertBro(DesignFile& input, WorkFile& output,
                std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kBroWriter);
  input.Seek(kPairsOffset);
  BlockSource source(input, work);
  ByteStream stream(source);
  BroDecoder decoder(writer);
  std::array<std::uint8_t, kPairSize> pair{};
  // A lone byte at the end of the file is no pair.
  while (!decoder.ended() && error == 0 && stream.Read(pair)) decoder.DecodeBroPair(pair, stream);
  if (!decoder.ended()) writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
