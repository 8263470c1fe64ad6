/*
 * Reads copy from the held bytes at the current position and advance it; WorkFile writes grow its
 * vector, but never past its limit.
 */
#include "stitch/memoryfile.h"

#include <algorithm>

namespace fenwix {

namespace {

std::size_t CopyOut(std::span<const std::uint8_t> from, std::uint64_t& position, std::span<std::uint8_t> to) {
  // A position at or past the end, possible after Seek, reads nothing.
  if (position >= from.size()) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(to.size(), from.size() - position));
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(position), count, to.begin());
  position += count;
  return count;
}

}  // namespace

std::size_t DesignFile::Read(std::span<std::uint8_t> buffer) { return CopyOut(bytes_, position_, buffer); }

std::size_t WorkFile::Read(std::span<std::uint8_t> buffer) { return CopyOut(bytes_, position_, buffer); }

std::size_t WorkFile::Write(std::span<const std::uint8_t> bytes) {
  if (position_ >= limit_) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), limit_ - position_));
  const std::uint64_t end = position_ + count;
  // A write after a seek beyond the end fills the gap with zeros through resize.
  if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end), 0);
  std::copy_n(bytes.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ = end;
  return count;
}

void WorkFile::Truncate() {
  if (position_ < bytes_.size()) bytes_.resize(static_cast<std::size_t>(position_));
}

void WorkFile::Clear() {
  bytes_.clear();
  // shrink_to_fit asks the vector to give up its capacity too, not just its size.
  bytes_.shrink_to_fit();
  position_ = 0;
}

}  // namespace fenwix
