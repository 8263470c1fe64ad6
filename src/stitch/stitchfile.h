// The stitch work file: the one intermediate form every converter writes and
// the renderer reads. A 126-byte header, then 3-byte records: a flag byte,
// |dY| and |dX|, in tenths of a millimetre, Y upwards.
//
// The stitch file lives in memory (a WorkFile) owned by the preview; it is
// bounded by kMaxStitchRecords, so no design can make it grow without limit.
//
// Error convention of the whole pipeline: one byte passed by reference, set
// to 1 on failure, never cleared; an operation that finds it set does
// nothing. A short write (the work file's limit) sets the flag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "stitch/memoryfile.h"

namespace fenwix {

using ErrorFlag = std::uint8_t;

inline constexpr std::size_t kStitchHeaderSize = 126;
inline constexpr std::size_t kRecordSize = 3;
inline constexpr std::size_t kBlockSize = 28800;  // a multiple of 3: records never straddle blocks
inline constexpr std::int32_t kMaxCoordinate = 10000;  // one metre, in 0.1 mm
// The most records one design may have. The largest real designs have a few
// hundred thousand; the cap bounds a preview's time and memory (about 12 MB
// a work file) whatever a hostile file says.
inline constexpr std::int64_t kMaxStitchRecords = std::int64_t{1} << 22;
inline constexpr std::uint64_t kMaxStitchFileBytes = kStitchHeaderSize + kRecordSize * kMaxStitchRecords;

// Flag byte bits and the kinds read as flags & 0x9F.
inline constexpr std::uint8_t kRecordBit = 0x80;
inline constexpr std::uint8_t kSignY = 0x40;  // set: dY negative
inline constexpr std::uint8_t kSignX = 0x20;  // set: dX negative
inline constexpr std::uint8_t kJumpBit = 0x01;
inline constexpr std::uint8_t kKindMask = 0x9F;

namespace kind {
inline constexpr std::uint8_t kStitch = 0x80;
inline constexpr std::uint8_t kJump = 0x81;
inline constexpr std::uint8_t kMarker = 0x87;
inline constexpr std::uint8_t kColorChange = 0x88;  // 0x89..0x91: to needle kind - 0x88
inline constexpr std::uint8_t kLastNumberedChange = 0x91;
inline constexpr std::uint8_t kNeedleBank = 0x92;  // prefix: the change that follows is needle + 10
inline constexpr std::uint8_t kEnd = 0x98;
}  // namespace kind

// The bytes most often written.
inline constexpr std::uint8_t kEndFlags = 0xF8;
inline constexpr std::uint8_t kColorChangeFlags = 0xE8;
inline constexpr std::uint8_t kMarkerFlags = 0xE7;
inline constexpr std::uint8_t kZeroStitchFlags = 0xE0;

constexpr bool IsJumpKind(std::uint8_t k) { return k == 0x81 || k == 0x83 || k == 0x85; }
constexpr bool IsMarkerKind(std::uint8_t k) { return k == 0x86 || k == 0x87; }
constexpr bool IsColorChangeKind(std::uint8_t k) {
  return k >= kind::kColorChange && k <= kind::kLastNumberedChange;
}

struct StitchRecord {
  std::uint8_t flags = 0;
  std::uint8_t byte1 = 0;  // |dY|
  std::uint8_t byte2 = 0;  // |dX|

  constexpr std::uint8_t Kind() const { return flags & kKindMask; }
  constexpr int Dx() const { return (flags & kSignX) ? -byte2 : byte2; }
  constexpr int Dy() const { return (flags & kSignY) ? -byte1 : byte1; }
  friend constexpr bool operator==(const StitchRecord&, const StitchRecord&) = default;
};
static_assert(sizeof(StitchRecord) == kRecordSize);

// A step of at most 255 per axis as the translating formats store it: the
// sign bit is set for dX <= 0 and dY <= 0, so a zero magnitude is always signed.
constexpr StitchRecord SignedStep(std::uint8_t flags, int dx, int dy) {
  if (dx <= 0) flags |= kSignX;
  if (dy <= 0) flags |= kSignY;
  return StitchRecord{flags, static_cast<std::uint8_t>(dy < 0 ? -dy : dy),
                      static_cast<std::uint8_t>(dx < 0 ? -dx : dx)};
}

// P and Q run with both displacements subtracted: P = -X, Q = -Y.
struct StitchFileHeader {
  std::int16_t min_p = 0;
  std::int16_t min_q = 0;
  std::int16_t max_p = 0;
  std::int16_t max_q = 0;
  std::int32_t record_count = 0;
  std::int16_t last_p = 0;
  std::int16_t last_q = 0;

  static constexpr std::size_t kFilledSize = 20;  // the rest of the 126 bytes stay zero
  std::array<std::uint8_t, kFilledSize> Encode() const;
  static StitchFileHeader Decode(std::span<const std::uint8_t, kFilledSize> bytes);
};

// What a conversion noticed on its way to failing, so that a preview can say
// why in words; the error flag alone says only that it failed.
struct ConversionNote {
  std::string_view damage;        // why compressed data could not be read
  bool out_of_range = false;      // the design left the one-metre range
  bool too_many_records = false;  // more records than kMaxStitchRecords
};

// One block per preview, lent to every stage: input blocks land in the read
// area, output records gather in the write area. Nothing is allocated per
// record or per block.
//
// Every byte reads as zero until something is stored in it, as if the block
// were cleared when made; but it is cleared a page at a time, and only the
// pages that are used, so a small design does not pay for 64 KB.
class WorkBuffer {
 public:
  static constexpr std::size_t kSize = 65521;
  static constexpr std::size_t kReadOffset = 0;
  static constexpr std::size_t kWriteOffset = kBlockSize;

  WorkBuffer() : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(kSize)) {}

  // Reads up to `size` bytes (at most kBlockSize) from the file's position
  // into the read area; returns what was read.
  std::span<const std::uint8_t> ReadIn(DesignFile& file, std::size_t size);
  // Bytes of the block to read or write in place.
  std::span<std::uint8_t> Area(std::size_t offset, std::size_t size) {
    if (size == 0) return {};
    Prepare(offset, offset + size);
    return std::span<std::uint8_t>(bytes_.get() + offset, size);
  }
  // The whole block.
  std::span<std::uint8_t, kSize> Bytes() {
    Prepare(0, kSize);
    return std::span<std::uint8_t, kSize>(bytes_.get(), kSize);
  }

  ConversionNote note;

 private:
  static constexpr std::size_t kPageShift = 10;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageShift;
  static_assert(kSize <= 64 * kPageSize, "one bit a page");

  // The bits of the pages that [begin, end) touches; REQUIRES begin < end.
  static std::uint64_t PageBits(std::size_t begin, std::size_t end) {
    const std::size_t first = begin >> kPageShift;
    const std::size_t count = ((end - 1) >> kPageShift) - first + 1;
    return (count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1)) << first;
  }
  // Clears the untouched pages of [begin, end) before they are used.
  void Prepare(std::size_t begin, std::size_t end) {
    const std::uint64_t pages = PageBits(begin, end);
    if ((ready_ & pages) != pages) ClearPages(pages & ~ready_, 0, 0);
  }
  // Clears the untouched pages in `pages` but for [keep_begin, keep_end).
  void ClearPages(std::uint64_t pages, std::size_t keep_begin, std::size_t keep_end);

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint64_t ready_ = 0;  // pages cleared or written since the block was made
};

// How the record writer stores records; the converters differ only here.
struct RecordRules {
  // A zero magnitude gets its sign bit (the shared form); translating
  // converters store their flag bytes exactly as given.
  bool add_zero_sign_bits = true;
  // Whether a full area is still written once the error flag is set.
  bool write_blocks_after_error = true;
  // Where in the work buffer records gather, and how many bytes make a block.
  std::size_t area_offset = WorkBuffer::kWriteOffset;
  std::size_t area_size = kBlockSize;
};

// How the move splitter marks the pieces of a move that is cut.
enum class CutMarking {
  kCutPieces,       // every piece that more pieces follow carries the jump bit
  kWholeMoveIfCut,  // a move that must be cut is jumps (whatever its kind) from its first piece to its last
  kNone,            // every piece carries the same flags
};

// How PutMove turns a move into records.
struct MoveRules {
  int piece_limit = 127;             // largest magnitude per axis and record (127 or 38)
  bool clamp_to_range = false;       // a component beyond +-10000 is replaced by 0
  bool write_zero_move = true;       // a zero move still writes one record
  CutMarking cut_marking = CutMarking::kCutPieces;
};

struct WriterConfig {
  RecordRules records;
  MoveRules moves;
};

// The family's configurations, chosen by the converters.
inline constexpr WriterConfig kSharedWriter{};
// Tajima, Barudan, ZSK, EXP/STX: flag bytes stored unchanged, nothing written
// once the error flag is set.
inline constexpr WriterConfig kTranslatingWriter{
    RecordRules{.add_zero_sign_bits = false, .write_blocks_after_error = false}, MoveRules{}};
// KSM and 10o: the shared record form, but nothing written once the flag is set.
inline constexpr WriterConfig kTranslatingSignedWriter{
    RecordRules{.add_zero_sign_bits = true, .write_blocks_after_error = false}, MoveRules{}};

// A work file of the stitch file's limit.
inline WorkFile NewWorkFile() { return WorkFile(kMaxStitchFileBytes); }

// Reads up to `buffer.size()` bytes at the current position; fewer only at
// the end of the file.
std::size_t ReadBlock(DesignFile& file, std::span<std::uint8_t> buffer);
std::size_t ReadBlock(WorkFile& file, std::span<std::uint8_t> buffer);
// Writes the bytes; a short write sets the flag.
std::size_t WriteBlock(WorkFile& file, std::span<const std::uint8_t> bytes, ErrorFlag& error);
// Empties a work file.
void DeleteWorkFile(WorkFile& file);

// The record writer and move splitter of one converter run. Construction
// empties the output and writes the header placeholder.
class StitchWriter {
 public:
  StitchWriter(WorkFile& output, WorkBuffer& work, ErrorFlag& error, const WriterConfig& config = kSharedWriter);
  StitchWriter(const StitchWriter&) = delete;
  StitchWriter& operator=(const StitchWriter&) = delete;

  void PutStitchRecord(std::uint8_t flags, std::uint8_t byte1, std::uint8_t byte2);
  void PutStitchRecord(const StitchRecord& r) { PutStitchRecord(r.flags, r.byte1, r.byte2); }
  // Splits the move into records of at most piece_limit per axis. The pieces
  // are of `base_kind` (a stitch unless told otherwise) plus the jump bit as
  // the move rules and jump_flag say.
  void PutMove(std::int32_t dx, std::int32_t dy, std::uint8_t base_kind = kind::kStitch);
  void PutEndRecord() { PutStitchRecord(kEndFlags, 0, 0); }

  // Takes back the record written last: a step back in the write area, or,
  // right after a block went out, cutting the last 3 bytes off the file.
  // REQUIRES: a record was written since the last removal.
  void RemoveLastRecord();

  // Set by a converter while it emits a jump: every piece gets the jump bit.
  bool jump_flag = false;

  // Writes what is gathered and then validates the output with
  // FinishStitchFile, or empties it when the error flag is set.
  void Finish();

  // The move rules may change between moves (a piece limit per record type).
  MoveRules& move_rules() { return config_.moves; }

  ErrorFlag& error() { return error_; }
  std::size_t fill() const { return fill_; }
  WorkFile& output() { return output_; }

 private:
  WorkFile& output_;
  WorkBuffer& work_;
  ErrorFlag& error_;
  WriterConfig config_;
  std::size_t fill_ = 0;
  // The record area is made ready a stretch at a time as records reach it,
  // not at every record.
  static constexpr std::size_t kReadyStretch = 1024;
  std::size_t ready_ = 0;  // area bytes made ready from its start
  std::uint8_t* area_;     // the record area's first byte
  // The position the records written so far lead to, up to the first end
  // record. Once it leaves +-kMaxCoordinate the design can never be accepted,
  // so the writer stops it there: a small hostile file must not make the
  // engine write gigabytes of records only to reject them afterwards.
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
  bool ended_ = false;
};

struct StitchExtents {
  std::int16_t last_p = 0;
  std::int16_t last_q = 0;
  std::int16_t min_p = 0;
  std::int16_t min_q = 0;
  std::int16_t max_p = 0;
  std::int16_t max_q = 0;
};

// Validates a complete stitch file, writes its header and cuts it after the
// last counted record; an invalid file sets the flag and is emptied.
StitchExtents FinishStitchFile(WorkFile& file, ErrorFlag& error);

struct StitchScan {
  StitchExtents extents;
  std::int32_t color_count = 0;   // one more than the colour-change records
  std::int32_t record_count = 0;  // end record included
};

// Re-reads a stitch file; appends an end record when there is none and cuts
// anything after the first one.
StitchScan ScanStitchFile(WorkFile& file, ErrorFlag& error);

// The records of a stitch file, behind its header: empty when it has none.
std::span<const std::uint8_t> StitchRecordBytes(std::span<const std::uint8_t> file);

}  // namespace fenwix
