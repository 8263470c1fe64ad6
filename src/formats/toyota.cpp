// Toyota records (.10o).
//
// No header: records f m1 m2 from byte 0 to the end of the file, in the
// stitch record's layout (bit 0x40 of f: dY negative, bit 0x20: dX
// negative, then |dY| and |dX|) but with the machine's own commands in
// f & 0x9F, which are mapped to stitch record kinds.

#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint8_t kSignBits = kSignX | kSignY;

enum class Action : std::uint8_t {
  kNothing,  // unknown command: the record is dropped
  kWrite,    // the kind with the record's signs
  kEnd,      // the end kind without the record's signs; the design ends here
};

struct Translation {
  Action action = Action::kNothing;
  std::uint8_t kind = 0;
};

constexpr Translation TranslateCommand(std::uint8_t c) {
  switch (c) {
    case 0x80: return {Action::kWrite, kind::kStitch};
    case 0x81: return {Action::kWrite, kind::kMarker};
    case 0x85: return {Action::kWrite, kind::kColorChange};
    case 0x87: return {Action::kEnd, kind::kEnd};
    case 0x90: return {Action::kWrite, kind::kJump};
    default: return {};
  }
}

class ToyotaTranslator {
 public:
  explicit ToyotaTranslator(StitchWriter& writer) : writer_(writer) {}

  bool end_seen() const { return end_seen_; }

  void TranslateToyotaRecord(std::uint8_t f, std::uint8_t m1, std::uint8_t m2) {
    const Translation t = TranslateCommand(f & kKindMask);
    switch (t.action) {
      case Action::kNothing:
        return;
      case Action::kWrite:
        writer_.PutStitchRecord(static_cast<std::uint8_t>((f & kSignBits) | t.kind), m1, m2);
        return;
      case Action::kEnd:
        end_seen_ = true;
        writer_.PutStitchRecord(t.kind, m1, m2);
        return;
    }
  }

 private:
  StitchWriter& writer_;
  bool end_seen_ = false;
};

}  // namespace

void ConvertToyota(DesignFile& input, WorkFile& output,
                   std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kTranslatingSignedWriter);
  ToyotaTranslator translator(writer);
  RecordSource<kRecordSize> records(input, work);
  while (!translator.end_seen() && error == 0 && records.Next()) {
    const auto r = records.record();
    translator.TranslateToyotaRecord(r[0], r[1], r[2]);
  }
  if (!translator.end_seen()) writer.PutEndRecord();
  writer.Finish();
}

}  // namespace fenwix
