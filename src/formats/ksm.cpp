// Pfaff KSM records (.ksm).
//
// A 512-byte header (skipped unread), then records m1 m2 f to the end of the
// file:
//
//   m1   |dY|
//   m2   |dX|
//   f    the command in f & 0x9F; bit 0x40 toggles the X direction and bit
//        0x20 the Y direction: a change of either bit from one record to the
//        next reverses the direction on that axis
//
// The format also keeps a jump mode: after a needle change or a travel
// command, plain moves (0x80) travel without sewing until a stitch command
// (0x98, 0x99) starts sewing again.

#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t kRecordStart = 512;

constexpr std::uint8_t kToggleX = 0x40;
constexpr std::uint8_t kToggleY = 0x20;
// The command byte before the first record: no direction has turned yet.
constexpr std::uint8_t kInitialCommandByte = 0x80;

enum class Action : std::uint8_t {
  kWrite,            // write the kind
  kMove,             // a jump while the jump mode is on, else a stitch
  kNothing,          // write nothing
  kEnd,              // write the end kind; the design ends here
  kMarkerThenWrite,  // a marker, then the kind
};

enum class JumpMode : std::uint8_t { kUnchanged, kOn, kOff };

struct Translation {
  Action action;
  std::uint8_t kind;
  JumpMode jump_mode;
};

constexpr Translation TranslateCommand(std::uint8_t c) {
  using enum Action;
  using enum JumpMode;
  switch (c) {
    case 0x80: return {kMove, kind::kStitch, kUnchanged};
    case 0x87: return {kNothing, 0, kUnchanged};
    case 0x88: return {kEnd, kind::kEnd, kUnchanged};
    case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: case 0x90:  // needles 1..6
      return {kWrite, static_cast<std::uint8_t>(c - 2), kOn};
    case 0x93: return {kMarkerThenWrite, kind::kJump, kOn};
    case 0x97: return {kWrite, kind::kJump, kOn};
    case 0x98: case 0x99: return {kWrite, kind::kStitch, kOff};
    case 0x9B: return {kWrite, kind::kColorChange, kOn};  // the next needle, unnumbered
    case 0x9D: return {kWrite, 0x8F, kOn};                // needle 7
    case 0x9E: return {kWrite, 0x90, kOn};                // needle 8
    default: return {kWrite, kind::kJump, kUnchanged};    // unknown commands travel
  }
}
static_assert(TranslateCommand(0x8B).kind == 0x89 && TranslateCommand(0x90).kind == 0x8E);
static_assert(TranslateCommand(0x05).kind == kind::kJump && TranslateCommand(0x9F).kind == kind::kJump);

class KsmTranslator {
 public:
  explicit KsmTranslator(StitchWriter& writer) : writer_(writer) {}

  bool end_seen() const { return end_seen_; }

  void TranslateKsmRecord(std::uint8_t m1, std::uint8_t m2, std::uint8_t f) {
    const Translation t = TranslateCommand(f & kKindMask);
    std::uint8_t k = t.kind;
    if (t.action == Action::kMove) k = jump_mode_ ? kind::kJump : kind::kStitch;
    if (t.action == Action::kEnd) end_seen_ = true;
    if (t.action == Action::kMarkerThenWrite) writer_.PutStitchRecord(kMarkerFlags, 0, 0);
    if (t.jump_mode == JumpMode::kOn) jump_mode_ = true;
    if (t.jump_mode == JumpMode::kOff) jump_mode_ = false;

    // Directions turn on every change of a toggle bit, also in records that write nothing.
    if (((f ^ previous_f_) & kToggleX) != 0) x_negative_ = !x_negative_;
    if (((f ^ previous_f_) & kToggleY) != 0) y_negative_ = !y_negative_;
    previous_f_ = f;
    if (t.action == Action::kNothing) return;

    if (y_negative_) k |= kSignY;
    if (x_negative_) k |= kSignX;
    writer_.PutStitchRecord(k, m1, m2);
  }

 private:
  StitchWriter& writer_;
  bool end_seen_ = false;
  bool jump_mode_ = true;
  bool x_negative_ = false;
  bool y_negative_ = false;
  std::uint8_t previous_f_ = kInitialCommandByte;
};

}  // namespace

void ConvertKsm(DesignFile& input, WorkFile& output,
                std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kTranslatingSignedWriter);
  KsmTranslator translator(writer);
  input.Seek(kRecordStart);
  RecordSource<kRecordSize> records(input, work);
  while (!translator.end_seen() && error == 0 && records.Next()) {
    const auto r = records.record();
    translator.TranslateKsmRecord(r[0], r[1], r[2]);
  }
  if (!translator.end_seen()) writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
