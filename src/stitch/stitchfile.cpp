/*
 * Builds and reads stitch work files: a header followed by three-byte records of flags, a y step
 * and an x step. StitchWriter gathers records in a window of the WorkBuffer, writes each full
 * window to the output WorkFile and splits long moves into pieces. Finish flushes the rest and
 * hands the file to FinishStitchFile, which checks the extents, writes the real header over the
 * placeholder and cuts what follows the end record. ScanStitchFile re-measures an existing file
 * and appends a missing end record. A failure sets the shared ErrorFlag and empties the file.
 */
#include "stitch/stitchfile.h"

#include <algorithm>
#include <cstdlib>

#include "stitch/numeric.h"

namespace fenwix {

namespace {

void PutI16(std::uint8_t* out, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  out[0] = static_cast<std::uint8_t>(u & 0xFF);
  out[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t GetI16(const std::uint8_t* in) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
}

StitchRecord RecordAt(std::span<const std::uint8_t> block, std::size_t i) {
  return StitchRecord{block[i], block[i + 1], block[i + 2]};
}

// Keeps a running minimum and maximum of one coordinate.
struct Range {
  // Both bounds start at 0, so the starting point always lies inside the range.
  std::int32_t min = 0;
  std::int32_t max = 0;
};

}  // namespace

// Layout: four int16 extents at 0, 2, 4 and 6, the record count as uint32 little-endian at 12, the
// last position at 16 and 18.
std::array<std::uint8_t, StitchFileHeader::kFilledSize> StitchFileHeader::Encode() const {
  std::array<std::uint8_t, kFilledSize> out{};
  PutI16(&out[0], min_p);
  PutI16(&out[2], min_q);
  PutI16(&out[4], max_p);
  PutI16(&out[6], max_q);
  // offsets 8 and 10 stay 0
  const auto count = static_cast<std::uint32_t>(record_count);
  for (int b = 0; b < 4; ++b) out[12 + b] = static_cast<std::uint8_t>(count >> (8 * b));
  PutI16(&out[16], last_p);
  PutI16(&out[18], last_q);
  return out;
}

StitchFileHeader StitchFileHeader::Decode(std::span<const std::uint8_t, kFilledSize> in) {
  StitchFileHeader h;
  h.min_p = GetI16(&in[0]);
  h.min_q = GetI16(&in[2]);
  h.max_p = GetI16(&in[4]);
  h.max_q = GetI16(&in[6]);
  // The top byte is widened to uint32 before its shift, so a byte of 0x80 or more is not shifted
  // into an int's sign bit.
  h.record_count = static_cast<std::int32_t>(in[12] | (in[13] << 8) | (in[14] << 16) |
                                             (static_cast<std::uint32_t>(in[15]) << 24));
  h.last_p = GetI16(&in[16]);
  h.last_q = GetI16(&in[18]);
  return h;
}

std::size_t ReadBlock(DesignFile& file, std::span<std::uint8_t> buffer) { return file.Read(buffer); }

std::span<const std::uint8_t> WorkBuffer::ReadIn(DesignFile& file, std::size_t size) {
  // Requests are capped at kBlockSize; a zero size returns an empty span without touching the
  // file.
  size = std::min(size, kBlockSize);
  if (size == 0) return {};
  std::uint8_t* area = bytes_.get() + kReadOffset;
  const std::uint64_t pages = PageBits(kReadOffset, kReadOffset + size);
  const std::size_t got = file.Read(std::span<std::uint8_t>(area, size));
  // What was read is in place; the rest of an untouched page must still read as zero.
  if ((ready_ & pages) != pages) ClearPages(pages & ~ready_, kReadOffset, kReadOffset + got);
  return std::span<const std::uint8_t>(area, got);
}

void WorkBuffer::ClearPages(std::uint64_t pages, std::size_t keep_begin, std::size_t keep_end) {
  // Each set bit of pages names one page of 1 << kPageShift bytes, the last clamped to kSize;
  // bytes in [keep_begin, keep_end) are left alone and each listed page is then marked ready.
  for (std::size_t page = 0; page < 64; ++page) {
    if ((pages >> page & 1) == 0) continue;
    const std::size_t begin = page << kPageShift;
    const std::size_t end = std::min(begin + kPageSize, kSize);
    if (keep_begin >= end || keep_end <= begin || keep_begin >= keep_end) {
      std::fill(bytes_.get() + begin, bytes_.get() + end, std::uint8_t{0});
    } else {
      std::fill(bytes_.get() + begin, bytes_.get() + std::max(begin, keep_begin), std::uint8_t{0});
      std::fill(bytes_.get() + std::min(end, keep_end), bytes_.get() + end, std::uint8_t{0});
    }
    ready_ |= std::uint64_t{1} << page;
  }
}
std::size_t ReadBlock(WorkFile& file, std::span<std::uint8_t> buffer) { return file.Read(buffer); }

std::size_t WriteBlock(WorkFile& file, std::span<const std::uint8_t> bytes, ErrorFlag& error) {
  const std::size_t written = file.Write(bytes);
  if (written != bytes.size()) error = 1;
  return written;
}

void DeleteWorkFile(WorkFile& file) { file.Clear(); }

std::span<const std::uint8_t> StitchRecordBytes(std::span<const std::uint8_t> file) {
  if (file.size() <= kStitchHeaderSize) return {};
  return file.subspan(kStitchHeaderSize);
}

// ---------------------------------------------------------------------------
// The record writer and move splitter

StitchWriter::StitchWriter(WorkFile& output, WorkBuffer& work, ErrorFlag& error, const WriterConfig& config)
    : output_(output),
      work_(work),
      error_(error),
      config_(config),
      area_(work.Area(config.records.area_offset, 1).data()) {
  // The output starts empty with a zero header as placeholder; FinishStitchFile later writes the
  // real header over it at offset 0.
  output_.Clear();
  const std::array<std::uint8_t, kStitchHeaderSize> placeholder{};
  WriteBlock(output_, placeholder, error_);
  fill_ = 0;
}

void StitchWriter::PutStitchRecord(std::uint8_t flags, std::uint8_t byte1, std::uint8_t byte2) {
  // A zero step byte still gets its sign bit here: byte1 carries the y step and kSignY, byte2 the
  // x step and kSignX.
  if (config_.records.add_zero_sign_bits) {
    if (byte1 == 0) flags |= kSignY;
    if (byte2 == 0) flags |= kSignX;
  }
  const StitchRecord record{flags, byte1, byte2};
  // The running position follows records up to and including the end record; later records are
  // stored but neither move it nor trip the range check.
  if (!ended_) {
    x_ += record.Dx();
    y_ += record.Dy();
    if (x_ < -kMaxCoordinate || x_ > kMaxCoordinate || y_ < -kMaxCoordinate || y_ > kMaxCoordinate) {
      error_ = 1;
      work_.note.out_of_range = true;
    }
    ended_ = record.Kind() == kind::kEnd;
  }
  // The area is prepared from the WorkBuffer in stretches of kReadyStretch bytes, never past
  // area_size, just before a record would run beyond the prepared part.
  if (fill_ + kRecordSize > ready_) {
    ready_ = std::min(fill_ + kReadyStretch, config_.records.area_size);
    work_.Area(config_.records.area_offset + fill_, ready_ - fill_);
  }
  std::uint8_t* slot = area_ + fill_;
  slot[0] = flags;
  slot[1] = byte1;
  slot[2] = byte2;
  fill_ += kRecordSize;
  // A full area goes out as one block; after an error only if write_blocks_after_error allows, and
  // a short write marks too_many_records. Either way filling restarts at the area's start.
  if (fill_ == config_.records.area_size) {
    const std::span<const std::uint8_t> area(area_, config_.records.area_size);
    if (error_ == 0 || config_.records.write_blocks_after_error) {
      if (WriteBlock(output_, area, error_) != area.size()) work_.note.too_many_records = true;
    }
    fill_ = 0;
  }
}

void StitchWriter::PutMove(std::int32_t dx, std::int32_t dy, std::uint8_t base_kind) {
  const MoveRules& rules = config_.moves;
  if (rules.clamp_to_range) {
    if (std::abs(dx) > kMaxCoordinate) dx = 0;
    if (std::abs(dy) > kMaxCoordinate) dy = 0;
  }
  std::uint8_t flags = base_kind & kKindMask;
  if (dy < 0) flags |= kSignY;
  if (dx < 0) flags |= kSignX;
  std::int64_t cx = std::abs(static_cast<std::int64_t>(dx));
  std::int64_t cy = std::abs(static_cast<std::int64_t>(dy));
  // A zero move writes one 0,0 record only when write_zero_move asks for it.
  if (cx == 0 && cy == 0) {
    if (rules.write_zero_move) PutStitchRecord(flags | (jump_flag ? kJumpBit : 0), 0, 0);
    return;
  }
  const std::int64_t limit = rules.piece_limit;
  if (rules.cut_marking == CutMarking::kWholeMoveIfCut && (cx > limit || cy > limit)) {
    // Whatever kind was pending, a cut move is a jump from its first piece on.
    flags = static_cast<std::uint8_t>((flags & (kSignX | kSignY)) | kind::kJump);
  }
  // Pieces stay within piece_limit on each axis, the other axis scaled with half-even rounding.
  // With piece_limit 127, a move of 300 by 100 gives 127 by round(12700/300)=42, then from 173 by
  // 58 it gives 127 by round(7366/173)=43, then 46 by 15, totalling 300 by 100. An error stops the
  // splitting.
  while ((cx > 0 || cy > 0) && error_ == 0) {
    std::uint8_t piece = flags;
    if (jump_flag) piece |= kJumpBit;
    std::int64_t px = cx;
    std::int64_t py = cy;
    bool cut = false;
    // When both axes are too long, the second test rescales px from the whole remaining move, so
    // the longer axis decides the piece.
    if (px > limit) {
      cut = true;
      px = limit;
      py = RoundDivHalfEven(cy * limit, cx);
    }
    if (py > limit) {
      cut = true;
      py = limit;
      px = RoundDivHalfEven(cx * limit, cy);
    }
    // A piece cut on both axes is still one jump: the bit is OR-ed, not added.
    if (cut && rules.cut_marking == CutMarking::kCutPieces) piece |= kJumpBit;
    if (px > 0 || py > 0) {
      PutStitchRecord(piece, static_cast<std::uint8_t>(py), static_cast<std::uint8_t>(px));
    }
    cx -= px;
    cy -= py;
  }
}

void StitchWriter::RemoveLastRecord() {
  // The record is still in the area, also when the area has just gone out.
  const std::size_t at = (fill_ >= kRecordSize ? fill_ : config_.records.area_size) - kRecordSize;
  const std::span<const std::uint8_t> last = work_.Area(config_.records.area_offset + at, kRecordSize);
  const StitchRecord removed{last[0], last[1], last[2]};
  if (removed.Kind() == kind::kEnd) {
    ended_ = false;
  } else if (!ended_) {
    x_ -= removed.Dx();
    y_ -= removed.Dy();
  }
  if (fill_ >= kRecordSize) {
    fill_ -= kRecordSize;
    return;
  }
  // The area has just gone out: the record is the file's last 3 bytes.
  const std::uint64_t end = output_.Position();
  if (end > 0) {
    // Cutting at the position drops those three bytes; the max keeps the seek from going below
    // offset 0.
    output_.Seek(std::max<std::uint64_t>(end, kRecordSize) - kRecordSize);
    output_.Truncate();
  }
}

void StitchWriter::Finish() {
  // The partial area is written only while no error is set; with an error the output is emptied
  // instead of finished.
  if (fill_ != 0 && error_ == 0) {
    if (WriteBlock(output_, work_.Area(config_.records.area_offset, fill_), error_) != fill_) {
      work_.note.too_many_records = true;
    }
  }
  fill_ = 0;
  if (error_ != 0) {
    DeleteWorkFile(output_);
    return;
  }
  const StitchExtents e = FinishStitchFile(output_, error_);
  // FinishStitchFile returns the extents it reached even when it refuses the file, so a span wider
  // than kMaxCoordinate is reported as out_of_range.
  if (error_ != 0 && (e.max_p - e.min_p > kMaxCoordinate || e.max_q - e.min_q > kMaxCoordinate)) {
    work_.note.out_of_range = true;
  }
}

// ---------------------------------------------------------------------------
// Finishing and scanning

StitchExtents FinishStitchFile(WorkFile& file, ErrorFlag& error) {
  StitchExtents out;
  if (error != 0) return out;
  bool valid = false;
  const std::span<const std::uint8_t> records = StitchRecordBytes(file.bytes());
  if (!records.empty()) {
    std::int64_t count = 0;
    std::int32_t p = 0;
    std::int32_t q = 0;
    Range rp;
    Range rq;
    valid = true;
    for (std::size_t i = 0; i + 2 < records.size() && valid; i += kRecordSize) {
      const StitchRecord r = RecordAt(records, i);
      ++count;
      // p and q are the negated running sums of Dx and Dy; only whole three-byte records are
      // walked, and the end record is counted before the loop stops on it.
      p -= r.Dx();
      q -= r.Dy();
      if (p < rp.min) {
        rp.min = p;
        if (p < -kMaxCoordinate) valid = false;
      } else if (p > rp.max) {
        rp.max = p;
        if (p > kMaxCoordinate) valid = false;
      }
      if (q < rq.min) {
        rq.min = q;
        if (q < -kMaxCoordinate) valid = false;
      } else if (q > rq.max) {
        rq.max = q;
        if (q > kMaxCoordinate) valid = false;
      }
      if (r.Kind() == kind::kEnd) break;
    }
    // Refused: either span beyond kMaxCoordinate, every position at the starting point, fewer than
    // two records (the end record included), or more than INT32_MAX.
    if (rp.max - rp.min > kMaxCoordinate || rq.max - rq.min > kMaxCoordinate ||
        (rp.max == rp.min && rq.max == rq.min) || count < 2 || count > INT32_MAX) {
      valid = false;
    }
    out = StitchExtents{static_cast<std::int16_t>(p),      static_cast<std::int16_t>(q),
                        static_cast<std::int16_t>(rp.min), static_cast<std::int16_t>(rq.min),
                        static_cast<std::int16_t>(rp.max), static_cast<std::int16_t>(rq.max)};
    if (valid) {
      const StitchFileHeader header{out.min_p, out.min_q, out.max_p, out.max_q,
                                    static_cast<std::int32_t>(count), out.last_p, out.last_q};
      file.Seek(0);
      WriteBlock(file, header.Encode(), error);
      // The cut drops anything after the end record, a trailing partial record included.
      file.Seek(kStitchHeaderSize + kRecordSize * static_cast<std::uint64_t>(count));
      file.Truncate();
    }
  }
  if (error == 0 && !valid) error = 1;
  if (error != 0) DeleteWorkFile(file);
  return out;
}

StitchScan ScanStitchFile(WorkFile& file, ErrorFlag& error) {
  StitchScan scan;
  // The header bytes are not read back: extents and counts are recomputed from the records, and a
  // file shorter than a header is an error.
  if (file.Size() < kStitchHeaderSize) error = 1;
  if (error != 0) return scan;
  // color_count starts at 1 for the first colour and grows with each colour-change record.
  scan.color_count = 1;
  const std::span<const std::uint8_t> records = StitchRecordBytes(file.bytes());
  std::uint64_t position = kStitchHeaderSize;
  std::int32_t p = 0;
  std::int32_t q = 0;
  Range rp;
  Range rq;
  bool ended = false;
  for (std::size_t i = 0; i + 2 < records.size() && !ended; i += kRecordSize) {
    const StitchRecord r = RecordAt(records, i);
    if (r.Kind() == kind::kEnd) ended = true;
    p -= r.Dx();
    q -= r.Dy();
    if (p > rp.max) rp.max = p; else if (p < rp.min) rp.min = p;
    if (q > rq.max) rq.max = q; else if (q < rq.min) rq.min = q;
    if (IsColorChangeKind(r.Kind())) ++scan.color_count;
    ++scan.record_count;
    position += kRecordSize;
  }
  file.Seek(position);
  // A file without an end record gets one after its last whole record; the Truncate after it drops
  // any bytes behind it, a partial record included.
  if (!ended) {
    constexpr std::array<std::uint8_t, kRecordSize> kEnd{kEndFlags, 0, 0};
    WriteBlock(file, kEnd, error);
    ++scan.record_count;
  }
  file.Truncate();
  // Coordinates are clamped into 16 bits as the header stores them; the
  // renderer refuses spans beyond one metre anyway.
  auto to16 = [](std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
  };
  scan.extents = StitchExtents{to16(p), to16(q), to16(rp.min), to16(rq.min), to16(rp.max), to16(rq.max)};
  // A failed append, such as one reaching the WorkFile's limit, empties the file.
  if (error != 0) DeleteWorkFile(file);
  return scan;
}

}  // namespace fenwix
