// Bounds-checked reading of design files, shared by every converter.
//
// ByteReader reads fields out of bytes already in memory (a header, a block);
// reading past the end never touches memory outside the span: it returns 0
// and leaves the reader failed, so a whole header can be read and checked once.
//
// BlockSource refills the work buffer's read area from a design, a block at a
// time; ByteStream pulls single bytes from it, so a value may straddle two
// blocks without the converter noticing; RecordSource hands out the
// fixed-size records of the formats built of them, one whole record at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "stitch/memoryfile.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// For the formats that come in both byte orders.
enum class ByteOrder { kLittleEndian, kBigEndian };

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
      : bytes_(bytes), offset_(offset), ok_(offset <= bytes.size()) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }
  bool AtEnd() const { return remaining() == 0; }

  void Seek(std::size_t offset) {
    if (offset > bytes_.size()) ok_ = false; else offset_ = offset;
  }
  void Skip(std::size_t count) {
    if (count > remaining()) ok_ = false; else offset_ += count;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(Take(1)); }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(Take(2)); }
  std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(Take(4)); }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(TakeBigEndian(2)); }
  std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(TakeBigEndian(4)); }
  std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
  std::uint16_t u16(ByteOrder order) { return order == ByteOrder::kLittleEndian ? u16le() : u16be(); }
  std::int32_t i32(ByteOrder order) { return order == ByteOrder::kLittleEndian ? i32le() : i32be(); }

  // The next `count` bytes, or an empty span (and a failed reader) when fewer remain.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    if (count > remaining()) {
      ok_ = false;
      return {};
    }
    std::span<const std::uint8_t> out = bytes_.subspan(offset_, count);
    offset_ += count;
    return out;
  }

 private:
  std::uint64_t Take(std::size_t width) {
    if (width > remaining()) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(bytes_[offset_ + i]) << (8 * i);
    offset_ += width;
    return v;
  }
  std::uint64_t TakeBigEndian(std::size_t width) {
    if (width > remaining()) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | bytes_[offset_ + i];
    offset_ += width;
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_;
  bool ok_;
};

// The byte at `offset`, or nothing beyond the end of the file.
std::optional<std::uint8_t> ByteAt(DesignFile& file, std::uint64_t offset);

// Reads up to out.size() bytes at `offset` of the file into `out`; returns
// the bytes actually there. For headers and tables of bounded size:
// REQUIRES out small (the caller bounds it before calling).
std::span<const std::uint8_t> ReadAt(DesignFile& file, std::uint64_t offset, std::span<std::uint8_t> out);

// A file offset stored as int32 little-endian at `at` (a negative one counts
// as 0), or nothing when the file ends before its four bytes.
std::optional<std::uint64_t> ReadOffsetAt(DesignFile& file, std::uint64_t at);

// Reads a file block by block into the work buffer's read area.
class BlockSource {
 public:
  BlockSource(DesignFile& file, WorkBuffer& work) : file_(file), work_(work) {}

  // The next block (at most kBlockSize bytes); empty at the end of the file.
  std::span<const std::uint8_t> Next() {
    return work_.ReadIn(file_, kBlockSize);
  }
  DesignFile& file() { return file_; }

 private:
  DesignFile& file_;
  WorkBuffer& work_;
};

// Single bytes from a BlockSource; a value may straddle two blocks.
class ByteStream {
 public:
  explicit ByteStream(BlockSource& source) : source_(source) {}

  // The next byte, or nothing at the end of the file.
  std::optional<std::uint8_t> Next() {
    if (at_ == block_.size()) {
      block_ = source_.Next();
      at_ = 0;
      if (block_.empty()) return std::nullopt;
    }
    return block_[at_++];
  }
  // Fills `out` completely, or returns false at the end of the file.
  bool Read(std::span<std::uint8_t> out) {
    for (std::uint8_t& b : out) {
      const std::optional<std::uint8_t> next = Next();
      if (!next) return false;
      b = *next;
    }
    return true;
  }

 private:
  BlockSource& source_;
  std::span<const std::uint8_t> block_;
  std::size_t at_ = 0;
};

// Whole records of N bytes, read a block at a time. A full block holds whole
// records only, so a piece shorter than a record can only be the end of the
// file, and it is dropped.
template <std::size_t N>
class RecordSource {
  static_assert(N > 0 && kBlockSize % N == 0, "records never straddle two blocks");

 public:
  using Record = std::span<const std::uint8_t, N>;

  RecordSource(DesignFile& file, WorkBuffer& work) : blocks_(file, work) {}

  // Moves to the next whole record; false at the end of the file.
  bool Next() {
    if (Left() < N && !Refill()) return false;
    next_ += N;
    return true;
  }
  // The record Next moved to, valid until the next call of Next.
  // REQUIRES: Next returned true.
  Record record() const { return Record(next_ - N, N); }

  // A copy of the whole record after the current one, without moving to it,
  // or nothing when the file ends first. After the last record of a block it
  // is read from the file, so the blocks are read exactly as without the look.
  std::optional<std::array<std::uint8_t, N>> Peek() {
    std::array<std::uint8_t, N> ahead{};
    if (Left() >= N) {
      std::copy_n(next_, N, ahead.begin());
      return ahead;
    }
    DesignFile& file = blocks_.file();
    const std::uint64_t resume = file.Position();
    const bool whole = ReadAt(file, resume, ahead).size() == N;
    file.Seek(resume);
    if (!whole) return std::nullopt;
    return ahead;
  }
  // Passes over the record Peek returned: Next moves to the one after it.
  // Taken from the file, it moves the next block's start behind it.
  void Skip() {
    if (Left() >= N) {
      next_ += N;
    } else {
      DesignFile& file = blocks_.file();
      file.Seek(file.Position() + N);
    }
  }

 private:
  std::size_t Left() const { return static_cast<std::size_t>(end_ - next_); }

  // Reads the next block; false when it holds no whole record (the end of the file).
  bool Refill() {
    const std::span<const std::uint8_t> block = blocks_.Next();
    next_ = block.data();
    end_ = block.data() + block.size();
    return block.size() >= N;
  }

  BlockSource blocks_;
  const std::uint8_t* next_ = nullptr;  // where the record after the current one begins
  const std::uint8_t* end_ = nullptr;   // the end of the block
};

}  // namespace fenwix
