// ZSK three-byte records (.dsz, .fxy, .t04, .t05).
//
// A header of a fixed size per variant (skipped unread), then records
// m1 m2 f to the end of the file:
//
//   m1   |dY|
//   m2   |dX|
//   f    bit 0x20 set: dY negative; bit 0x40 set: dX negative (the other way
//        round from a stitch record); the command is f & 0x9F
//
// Commands 0x82..0x8F select needles in pairs, 0x90/0x91 end the design and
// 0x93 means a needle of the upper bank: which one is told by the record that
// follows, which is then consumed. A .dsz file is first stripped of its
// 512-byte header into a file of bare records (ExtractDszRecords), which is
// then read like the others.

#include <array>
#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t RecordStart(std::uint8_t variant) {
  switch (variant) {
    case variant::kFxy: return 256;
    case variant::kT04:
    case variant::kT05: return 12;
    case variant::kDsz:
    default: return 0;
  }
}

constexpr std::uint64_t kDszHeaderSize = 512;

// The sign bits of the record's flag byte f.
constexpr std::uint8_t kZskSignY = 0x20;
constexpr std::uint8_t kZskSignX = 0x40;

namespace command {
constexpr std::uint8_t kStitch = 0x80;
constexpr std::uint8_t kJump = 0x81;
constexpr std::uint8_t kFirstNeedle = 0x82;  // 0x82/0x83 .. 0x8E/0x8F: kinds 0x88 .. 0x8E
constexpr std::uint8_t kLastNeedle = 0x8F;
constexpr std::uint8_t kEnd = 0x90;
constexpr std::uint8_t kEndAlso = 0x91;
constexpr std::uint8_t kUpperBank = 0x93;
constexpr std::uint8_t kMarker = 0x9B;
constexpr std::uint8_t kMarkerAlso = 0x9C;
}  // namespace command

// The record the converter translates when a design has no end command, and
// the one the .dsz pre-pass appends.
constexpr std::array<std::uint8_t, kRecordSize> kEndRecord{0, 0, command::kEndAlso};
// What the look-ahead sees after the last record of the file.
constexpr std::uint8_t kNoNextCommand = command::kStitch;

enum class Action : std::uint8_t {
  kWrite,          // write the kind
  kEnd,            // write the end kind; the design ends here
  kUpperBank,      // decided by the next record
  kStitchIfMoves,  // unknown: a stitch if it moves, otherwise nothing
};

struct Translation {
  Action action = Action::kStitchIfMoves;
  std::uint8_t kind = kind::kStitch;
};

constexpr std::uint8_t Command(std::uint8_t f) { return f & kKindMask; }

constexpr Translation TranslateCommand(std::uint8_t c) {
  if (c == command::kStitch) return {Action::kWrite, kind::kStitch};
  if (c == command::kJump) return {Action::kWrite, kind::kJump};
  if (c >= command::kFirstNeedle && c <= command::kLastNeedle) {
    return {Action::kWrite, static_cast<std::uint8_t>(kind::kColorChange + (c - command::kFirstNeedle) / 2)};
  }
  if (c == command::kEnd || c == command::kEndAlso) return {Action::kEnd, kind::kEnd};
  if (c == command::kUpperBank) return {Action::kUpperBank, 0};
  if (c == command::kMarker || c == command::kMarkerAlso) return {Action::kWrite, kind::kMarker};
  return {};
}

static_assert(TranslateCommand(0x83).kind == 0x88 && TranslateCommand(0x84).kind == 0x89);
static_assert(TranslateCommand(0x8F).kind == 0x8E && TranslateCommand(0x92).action == Action::kStitchIfMoves);

// Command 0x93 by the next record's command: the upper bank's needle, and
// whether the next record only carried that choice.
struct UpperBankChoice {
  std::uint8_t kind;
  bool consumes_next;
  bool bank_prefix;  // a needle-bank prefix record goes first
};

constexpr UpperBankChoice ChooseUpperBank(std::uint8_t next_command) {
  switch (next_command) {
    // Commands that stand on their own: the 0x93 is needle 7 and they follow.
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x90: case 0x91: case 0x93: case 0x9B: case 0x9C:
      return {0x8F, false, false};
    case 0x85: return {0x90, true, false};
    case 0x87: return {0x91, true, false};
    case 0x89: return {kind::kColorChange, true, true};  // needle 10: prefix, then 0x88
    default: return {kind::kColorChange, true, false};
  }
}

constexpr StitchRecord kBankPrefix{kind::kNeedleBank, 0, 0};  // written exactly so, without sign bits

class ZskTranslator {
 public:
  explicit ZskTranslator(StitchWriter& writer) : writer_(writer) {}

  bool end_seen() const { return end_seen_; }

  // Writes the stitch record(s) of one record; returns true when the next
  // record (whose flag byte is `next_f`) was consumed by it.
  bool TranslateZskRecord(std::uint8_t m1, std::uint8_t m2, std::uint8_t f, std::uint8_t next_f) {
    const Translation t = TranslateCommand(Command(f));
    switch (t.action) {
      case Action::kWrite:
        Put(t.kind, m1, m2, f);
        return false;
      case Action::kEnd:
        end_seen_ = true;
        Put(t.kind, m1, m2, f);
        return false;
      case Action::kStitchIfMoves:
        if (m1 != 0 || m2 != 0) Put(kind::kStitch, m1, m2, f);
        return false;
      case Action::kUpperBank: {
        // The move and signs are always those of this record, never the consumed one's.
        const UpperBankChoice choice = ChooseUpperBank(Command(next_f));
        if (choice.bank_prefix) writer_.PutStitchRecord(kBankPrefix.flags, kBankPrefix.byte1, kBankPrefix.byte2);
        Put(choice.kind, m1, m2, f);
        return choice.consumes_next;
      }
    }
    return false;
  }

 private:
  // The stitch record's sign bits from f's, a zero magnitude always signed.
  void Put(std::uint8_t k, std::uint8_t m1, std::uint8_t m2, std::uint8_t f) {
    std::uint8_t flags = k;
    if ((f & kZskSignX) != 0 || m2 == 0) flags |= kSignX;
    if ((f & kZskSignY) != 0 || m1 == 0) flags |= kSignY;
    writer_.PutStitchRecord(flags, m1, m2);
  }

  StitchWriter& writer_;
  bool end_seen_ = false;
};

}  // namespace

void ExtractDszRecords(DesignFile& input, WorkFile& output,
                       std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  // The result is bare ZSK records, not a stitch file: no header placeholder,
  // no finishing, so not the record writer. Whole records are copied up to and
  // including the first end command, one write per block rather than per record.
  WorkFile& records = output;
  records.Clear();
  input.Seek(kDszHeaderSize);
  BlockSource source(input, work);
  bool end_seen = false;
  while (!end_seen && error == 0) {
    const std::span<const std::uint8_t> block = source.Next();
    if (block.empty()) break;
    std::size_t copied = 0;
    while (copied + 2 < block.size() && !end_seen) {
      const std::uint8_t c = Command(block[copied + 2]);
      end_seen = c == command::kEnd || c == command::kEndAlso;
      copied += kRecordSize;
    }
    WriteBlock(records, block.first(copied), error);
  }
  if (!end_seen && error == 0) WriteBlock(records, kEndRecord, error);
  if (error != 0) DeleteWorkFile(output);
}

void ConvertZsk(DesignFile& input, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kTranslatingWriter);
  ZskTranslator translator(writer);
  input.Seek(RecordStart(variant));
  RecordSource<kRecordSize> records(input, work);
  while (!translator.end_seen() && error == 0 && records.Next()) {
    const auto r = records.record();
    // Only a 0x93 looks at the next record (also past the end of a block) and may consume it.
    const auto next = Command(r[2]) == command::kUpperBank ? records.Peek() : std::nullopt;
    if (translator.TranslateZskRecord(r[0], r[1], r[2], next ? (*next)[2] : kNoNextCommand)) records.Skip();
  }
  if (!translator.end_seen()) translator.TranslateZskRecord(kEndRecord[0], kEndRecord[1], kEndRecord[2], kNoNextCommand);
  writer.Finish();
}

}  // namespace fenwix
