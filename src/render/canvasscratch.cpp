/*
 * Lends one reusable byte buffer per CanvasScratch to a single lease at a time, growing it with
 * fresh calloc memory when too small. A nested lease gets its own zeroed block and leaves the
 * scratch alone. On release an oversized buffer is freed, otherwise the leased bytes are zeroed
 * unless MarkZeroed was called, so the buffer is all zero between leases.
 */
#include "render/canvasscratch.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fenwix {

namespace {

// calloc: a large block comes as fresh zero pages, so nothing is cleared
// that is never drawn on.
std::uint8_t* ZeroedBytes(std::size_t size) {
  // At least one byte is requested, so a null return always means allocation failed.
  void* p = std::calloc(std::max<std::size_t>(size, 1), 1);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

bool CanvasScratch::AllZero() const {
  const std::uint8_t* p = bytes_.get();
  return std::all_of(p, p + capacity_, [](std::uint8_t b) { return b == 0; });
}

CanvasLease::CanvasLease(CanvasScratch& scratch, std::size_t size) : size_(size) {
  if (scratch.leased_) {
    own_.reset(ZeroedBytes(size));
    data_ = own_.get();
    return;
  }
  if (scratch.capacity_ < size) {
    // The old buffer is freed before the new one is allocated, and capacity is zeroed first, so a
    // throw leaves an empty, consistent scratch.
    scratch.bytes_.reset();
    scratch.capacity_ = 0;
    scratch.bytes_.reset(ZeroedBytes(size));
    scratch.capacity_ = size;
  }
  scratch.leased_ = true;
  scratch_ = &scratch;
  data_ = scratch.bytes_.get();
}

CanvasLease::~CanvasLease() {
  if (scratch_ == nullptr) return;
  if (scratch_->capacity_ > kKeptScratchBytes) {
    scratch_->bytes_.reset();
    scratch_->capacity_ = 0;
  } else if (!zeroed_) {
    // Only size_ bytes are cleared; any bytes beyond them were not handed out and are still zero.
    std::memset(data_, 0, size_);
  }
  scratch_->leased_ = false;
}

}  // namespace fenwix
