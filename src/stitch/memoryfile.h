// The files a preview works with, held in memory: the design's bytes, read
// only, and the work files the converters write. Both read and seek like a
// file, so the converters read like their formats, but a preview creates no
// file and no folder, and nothing can ever write to the user's design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fenwix {

// A design's bytes with a read position. There is no way to write through it.
class DesignFile {
 public:
  explicit DesignFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Copies up to buffer.size() bytes from the position on; fewer only at the end.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Any offset may be sought; beyond the end, reads give nothing.
  void Seek(std::uint64_t offset) { position_ = offset; }
  std::uint64_t Position() const { return position_; }
  std::uint64_t Size() const { return bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// A work file: bytes owned by the preview that a converter writes, reads back
// and cuts like a file. It never grows past its limit: a write beyond it is
// short, which the writers turn into the error flag, so no input can make a
// preview's memory grow without bound.
class WorkFile {
 public:
  explicit WorkFile(std::uint64_t limit) : limit_(limit) {}

  std::size_t Read(std::span<std::uint8_t> buffer);
  // Writes at the position (a gap behind the end reads as zeros); returns the
  // count written, short when the limit is reached.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  void Seek(std::uint64_t offset) { position_ = offset; }
  std::uint64_t Position() const { return position_; }
  std::uint64_t Size() const { return bytes_.size(); }
  // Cuts the file at the position.
  void Truncate();
  // Empties the file: what deleting a work file used to be.
  void Clear();
  bool Empty() const { return bytes_.empty(); }
  std::uint64_t limit() const { return limit_; }

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::span<std::uint8_t> bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
  std::uint64_t limit_;
};

}  // namespace fenwix
