// The canvas a picture is drawn on before it is reduced: one byte a pixel,
// 0 where nothing is drawn, otherwise the thread slot drawn there last.
//
// A caller keeps one CanvasScratch from picture to picture (the command line
// one per worker, each shell object its own; a thread never shares one), so
// that a preview neither allocates nor clears its canvas: between uses the
// memory is all zero. Whoever reads a canvas back zeroes what it read; a
// lease that ends otherwise (a refused design, an exception) zeroes all it
// leased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace fenwix {

// Above this a canvas is released after use, so that a host process does not
// keep a metre-sized canvas for the small designs that follow.
inline constexpr std::size_t kKeptScratchBytes = 16u << 20;

class CanvasScratch {
 public:
  CanvasScratch() = default;
  CanvasScratch(const CanvasScratch&) = delete;
  CanvasScratch& operator=(const CanvasScratch&) = delete;

  // The bytes held between uses (0 after a large canvas was released).
  std::size_t Capacity() const { return capacity_; }
  // Every held byte is zero, as it must be between uses (for the tests).
  bool AllZero() const;

 private:
  friend class CanvasLease;
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t capacity_ = 0;
  bool leased_ = false;
};

// One picture's use of the scratch: `size` zero bytes, grown (fresh zeroed
// memory) when the scratch is smaller. While the scratch is leased, a second
// lease gets memory of its own. Throws std::bad_alloc.
class CanvasLease {
 public:
  CanvasLease(CanvasScratch& scratch, std::size_t size);
  ~CanvasLease();
  CanvasLease(const CanvasLease&) = delete;
  CanvasLease& operator=(const CanvasLease&) = delete;

  std::span<std::uint8_t> Bytes() const { return {data_, size_}; }
  // The reader has zeroed every byte it read, which is every byte drawn.
  void MarkZeroed() { zeroed_ = true; }

 private:
  CanvasScratch* scratch_ = nullptr;  // null: the memory is this lease's own
  std::unique_ptr<std::uint8_t, CanvasScratch::Free> own_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool zeroed_ = false;
};

}  // namespace fenwix
