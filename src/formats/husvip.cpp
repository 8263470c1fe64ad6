// Husqvarna .hus and Pfaff .vip designs.
//
// A 42-byte header (little-endian) points to three compressed streams:
//
//   0   4 bytes   not used
//   4   int32     stitch count: the length of every expanded stream
//   8   int32     colour count
//   12  int16 x4  extents E1, E2, E3, E4 (E1 pairs with E3, E2 with E4)
//   20  int32     offset of the attribute stream
//   24  int32     offset of the X stream
//   28  int32     offset of the Y stream (it runs to the end of the file)
//   32  10 bytes  design name, not used
//
// A .hus has its colour entries right after the header: 2 bytes each, the
// low byte the thread code. Byte i of the three expanded streams is stitch i:
// an attribute (0x80 stitch, 0x81 jump, 0x84 colour change, 0x90 the end of
// the design, anything else a jump) and the signed steps dx and dy.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "stitch/bytereader.h"
#include "formats/converters.h"
#include "formats/decompress.h"

namespace fenwix {

namespace {


constexpr std::size_t kHeaderSize = 42;
constexpr std::size_t kUnusedLeadSize = 4;
constexpr std::size_t kNameSize = 10;
constexpr std::size_t kColorEntrySize = 2;

// The stitch count sizes three stores and the stitch file. Real designs stay
// well below a million stitches; this bound keeps a lying header from asking
// for more than about 12 MB of stores (and 12 MB of records).
constexpr std::int32_t kMaxStitchCount = kMaxStitchRecords;

// No encoder spends more than 2 bytes per expanded byte (a 16-bit literal
// code; a match costs less per byte) plus a code header per block of up to
// 65535 symbols. At most twice that, plus room for the headers, is read of a
// stream: the decoder stops once it has the stitch count, and the Y stream
// runs to the end of the file, however large that is.
constexpr std::uint64_t MaxUsefulStreamSize(std::int32_t stitch_count) {
  constexpr std::uint64_t kHeaderAllowance = 64 * 1024;
  return 4 * static_cast<std::uint64_t>(stitch_count) + kHeaderAllowance;
}

namespace attribute {
constexpr std::uint8_t kStitch = 0x80;
constexpr std::uint8_t kJump = 0x81;
constexpr std::uint8_t kColorChange = 0x84;
constexpr std::uint8_t kEnd = 0x90;
}  // namespace attribute

// Records gather over the whole read and write areas: nothing is read into
// the work buffer, the streams live in paged stores. The flag bytes carry
// their sign bits already.
constexpr WriterConfig kHusVipWriter{
    RecordRules{.add_zero_sign_bits = false,
                .write_blocks_after_error = true,
                .area_offset = 0,
                .area_size = 2 * kBlockSize},
    MoveRules{}};

struct Header {
  std::int32_t stitch_count = 0;
  std::int32_t color_count = 0;
  std::int16_t e1 = 0;
  std::int16_t e2 = 0;
  std::int16_t e3 = 0;
  std::int16_t e4 = 0;
  std::int32_t attribute_offset = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
};

// Reads the header field by field; nothing when the file is too short for it.
std::optional<Header> ReadHeader(DesignFile& design) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  ByteReader reader(ReadAt(design, 0, bytes));
  reader.Skip(kUnusedLeadSize);
  Header h;
  h.stitch_count = reader.i32le();
  h.color_count = reader.i32le();
  h.e1 = reader.i16le();
  h.e2 = reader.i16le();
  h.e3 = reader.i16le();
  h.e4 = reader.i16le();
  h.attribute_offset = reader.i32le();
  h.x_offset = reader.i32le();
  h.y_offset = reader.i32le();
  reader.Skip(kNameSize);
  if (!reader.ok()) return std::nullopt;
  return h;
}

// The extents pair up as opposite sides of the design around its origin.
bool ExtentsPlausible(std::int32_t a, std::int32_t b) {
  return std::abs(a - b) <= kMaxCoordinate && a * b <= 0;
}

bool Accepted(const Header& h, std::uint64_t file_size) {
  return h.stitch_count > 0 && h.stitch_count <= kMaxStitchCount && h.attribute_offset > 0 &&
         h.x_offset > h.attribute_offset && h.y_offset > h.x_offset &&
         static_cast<std::uint64_t>(h.y_offset) < file_size && ExtentsPlausible(h.e1, h.e3) &&
         ExtentsPlausible(h.e2, h.e4) && h.color_count < h.stitch_count;
}

// The low byte of every colour entry, at most 255 of them.
void ReadThreadCodes(DesignFile& design, const Header& h, ThreadCodes& codes) {
  const std::size_t wanted = static_cast<std::size_t>(std::clamp<std::int32_t>(
      h.color_count, 0, static_cast<std::int32_t>(kMaxThreadCodes)));
  std::array<std::uint8_t, kMaxThreadCodes * kColorEntrySize> bytes{};
  const std::span<const std::uint8_t> entries =
      ReadAt(design, kHeaderSize, std::span<std::uint8_t>(bytes).first(wanted * kColorEntrySize));
  for (std::size_t i = 0; i + 1 < entries.size(); i += kColorEntrySize) codes.push_back(entries[i]);
}

// Reads the stream's bytes into pages (the last page takes what remains) and
// expands it into `expanded`. Returns true when the stream failed.
bool ExpandStream(DesignFile& design, std::uint64_t offset, std::uint64_t end, std::int32_t stitch_count,
                  PagedStore& expanded, ConversionNote& note) {
  const std::uint64_t size = std::min(end - offset, MaxUsefulStreamSize(stitch_count));
  PagedStore compressed(PagedStore::PagesFor(size));
  design.Seek(offset);
  std::uint64_t left = size;
  for (std::size_t page = 0; page < compressed.page_count(); ++page) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPageSize));
    ReadBlock(design, compressed.Page(page).first(piece));
    left -= piece;
  }
  DecodeFailure why = DecodeFailure::kNone;
  const bool failed = DecompressStream(static_cast<std::int32_t>(size), compressed, expanded, stitch_count, &why);
  if (failed) note.damage = DecodeFailureText(why);
  return failed;
}

constexpr std::uint8_t RecordKind(std::uint8_t attribute) {
  switch (attribute) {
    case attribute::kStitch: return kind::kStitch;
    case attribute::kColorChange: return kind::kColorChange;
    case attribute::kJump:
    default: return kind::kJump;
  }
}

void PutStep(StitchWriter& writer, std::uint8_t kind, std::int8_t dx, std::int8_t dy) {
  writer.PutStitchRecord(SignedStep(kind, dx, dy));
}

// One record per stitch, the three stores read in step.
void WriteStitches(StitchWriter& writer, std::int32_t stitch_count, const PagedStore& attributes,
                   const PagedStore& xs, const PagedStore& ys) {
  for (std::int32_t i = 0; i < stitch_count && writer.error() == 0; ++i) {
    const std::uint8_t attribute = ReadPagedByte(attributes, i);
    const auto dx = static_cast<std::int8_t>(ReadPagedByte(xs, i));
    const auto dy = static_cast<std::int8_t>(ReadPagedByte(ys, i));
    if (attribute == attribute::kEnd) {
      // Real designs end on this attribute; some carry their last stitch in it.
      if (dx != 0 || dy != 0) PutStep(writer, kind::kStitch, dx, dy);
      break;
    }
    PutStep(writer, RecordKind(attribute), dx, dy);
  }
  writer.PutStitchRecord(kind::kEnd, 0, 0);
}

}  // namespace

void ConvertHusVip(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  codes.clear();
  const std::uint64_t file_size = design.Size();
  const std::optional<Header> header = ReadHeader(design);
  if (!header || !Accepted(*header, file_size)) {
    DeleteWorkFile(output);
    error = 1;
    return;
  }
  const Header& h = *header;
  if (variant == variant::kHus) ReadThreadCodes(design, h, codes);

  const std::array<std::uint64_t, 4> bounds{static_cast<std::uint64_t>(h.attribute_offset),
                                            static_cast<std::uint64_t>(h.x_offset),
                                            static_cast<std::uint64_t>(h.y_offset), file_size};
  std::array<PagedStore, 3> streams;  // attributes, X, Y
  for (std::size_t s = 0; s < streams.size(); ++s) {
    streams[s] = PagedStore(PagedStore::PagesFor(static_cast<std::size_t>(h.stitch_count)));
    if (ExpandStream(design, bounds[s], bounds[s + 1], h.stitch_count, streams[s], work.note)) {
      DeleteWorkFile(output);
      error = 1;
      return;
    }
  }

  StitchWriter writer(output, work, error, kHusVipWriter);
  WriteStitches(writer, h.stitch_count, streams[0], streams[1], streams[2]);
  for (PagedStore& store : streams) store.Release();
  writer.Finish();
}

}  // namespace fenwix
