/*
 * Stores a picture as one vector of blue, green, red byte triples, row after row, and draws into
 * it. Pixel (x, y) sits at byte (y * width + x) * 3 in every accessor. LineTo and FillRect write
 * only through SetPixel, so their clipping is its bounds check. The pen colour and current point
 * persist between calls, so a path needs MoveTo before its first LineTo.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace fenwix {

void Surface::SetSize(int width, int height) {
  assert(width >= 0 && height >= 0);
  // The same size keeps every pixel: nothing to do (a caller that draws
  // picture after picture reuses one surface).
  if (width == width_ && height == height_) return;
  std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * height * kBytesPerPixel, 0);
  const int keep_w = std::min(width, width_);
  const int keep_h = std::min(height, height_);
  // Source and destination strides differ because the row length changes. Going from 4x3 to 2x5
  // copies the first 6 bytes of each of 3 rows, and rows 3 and 4 stay black.
  for (int y = 0; y < keep_h; ++y) {
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ * kBytesPerPixel,
                static_cast<std::ptrdiff_t>(keep_w) * kBytesPerPixel,
                resized.begin() + static_cast<std::ptrdiff_t>(y) * width * kBytesPerPixel);
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

std::span<std::uint8_t> Surface::Row(int y) {
  assert(y >= 0 && y < height_);
  return {pixels_.data() + static_cast<std::size_t>(y) * width_ * kBytesPerPixel,
          static_cast<std::size_t>(width_) * kBytesPerPixel};
}

std::span<const std::uint8_t> Surface::Row(int y) const {
  assert(y >= 0 && y < height_);
  return {pixels_.data() + static_cast<std::size_t>(y) * width_ * kBytesPerPixel,
          static_cast<std::size_t>(width_) * kBytesPerPixel};
}

Colorref Surface::PixelAt(int x, int y) const {
  assert(x >= 0 && x < width_ && y >= 0 && y < height_);
  const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * kBytesPerPixel;
  // Memory holds blue first, so red is read from p[2].
  return MakeColor(p[2], p[1], p[0]);
}

void Surface::SetPixel(int x, int y, Colorref color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * kBytesPerPixel;
  p[0] = BlueOf(color);
  p[1] = GreenOf(color);
  p[2] = RedOf(color);
}

void Surface::LineTo(int x, int y) {
  // Bresenham from the current point; the end point is left out.
  int px = pen_x_;
  int py = pen_y_;
  const int ax = std::abs(x - px);
  const int ay = std::abs(y - py);
  const int sx = x < px ? -1 : 1;
  const int sy = y < py ? -1 : 1;
  if (ax >= ay) {
    // e starts at half the long axis so each step rounds to the nearer pixel. From (0,0) to (4,2)
    // it sets (0,0), (1,1), (2,1) and (3,2), leaving (4,2) for the next segment. A zero-length
    // line sets nothing and only moves the pen.
    int e = ax / 2;
    for (int i = 0; i < ax; ++i) {
      SetPixel(px, py, pen_);
      e += ay;
      if (e >= ax) {
        e -= ax;
        py += sy;
      }
      px += sx;
    }
  } else {
    int e = ay / 2;
    for (int i = 0; i < ay; ++i) {
      SetPixel(px, py, pen_);
      e += ax;
      if (e >= ay) {
        e -= ay;
        px += sx;
      }
      py += sy;
    }
  }
  pen_x_ = x;
  pen_y_ = y;
}

void Surface::FillRect(int left, int top, int right, int bottom, Colorref color) {
  // After clamping, right <= left or bottom <= top leaves the loops empty.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) SetPixel(x, y, color);
  }
}

}  // namespace fenwix
