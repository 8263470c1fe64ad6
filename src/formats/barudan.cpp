// Barudan three-byte records (.dsb, .uxy, .dat, .t03).
//
// A header of a fixed size per variant (skipped unread, no magic), then
// records of three bytes to the end of the file. A Barudan record already has
// the stitch record's layout: a flag byte (bit 7 always set, 0x40 the sign of
// dY, 0x20 the sign of dX, the kind in flags & 0x9F), |dY| and |dX|. So the
// records are copied unchanged up to and including the first end record.
//
// The .dat extension is shared with other machines' formats, which have no
// header of this kind either; those files are turned away before anything is
// copied (see IsForeignDat).

#include <array>
#include <cstdint>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t RecordStart(std::uint8_t variant) {
  switch (variant) {
    case variant::kUxy: return 256;
    case variant::kDat: return 0;
    case variant::kT03: return 12;
    case variant::kDsb:
    default: return 512;
  }
}

// The first two records of a .dat file decide whether it is one of ours.
constexpr std::size_t kDatProbeSize = 6;
constexpr std::size_t kFirstFlagByte = 0;
constexpr std::size_t kSecondFlagByte = 3;
constexpr std::size_t kSecondDxByte = 5;
constexpr std::uint64_t kForeignRecordPair = 6;

// A .dat file that is not a Barudan design: either its first flag byte lacks
// bit 7, which every Barudan record has (the other common .dat format starts
// with a header whose length is never a multiple of 6, so the second test
// alone lets it through as a garbage line), or it is built of 6-byte entries
// whose second "flag byte" lacks bit 7 and whose sixth byte is 0.
bool IsForeignDat(DesignFile& input, WorkBuffer& work) {
  std::span<const std::uint8_t> probe;
  if (input.Size() > 0) {
    input.Seek(0);
    probe = work.ReadIn(input, kDatProbeSize);
  }
  if (!probe.empty() && (probe[kFirstFlagByte] & kRecordBit) == 0) return true;
  return probe.size() == kDatProbeSize && (probe[kSecondFlagByte] & kRecordBit) == 0 &&
         input.Size() % kForeignRecordPair == 0 && probe[kSecondDxByte] == 0;
}

}  // namespace

void ConvertBarudan(DesignFile& input, WorkFile& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kTranslatingWriter);
  // A foreign file gets no record at all: finishing then rejects the empty
  // stitch file and empties it.
  const bool foreign = variant == variant::kDat && IsForeignDat(input, work);
  if (error == 0 && !foreign) {
    input.Seek(RecordStart(variant));
    RecordSource<kRecordSize> records(input, work);
    bool end_seen = false;
    while (!end_seen && error == 0 && records.Next()) {
      const auto r = records.record();
      end_seen = (r[0] & kKindMask) == kind::kEnd;
      writer.PutStitchRecord(r[0], r[1], r[2]);
    }
    if (!end_seen) writer.PutEndRecord();
  }
  writer.Finish();
}

}  // namespace fenwix
