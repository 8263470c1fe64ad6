// The portable 24-bit preview surface: rows of blue, green, red bytes, top to
// bottom, no padding. The Windows shell turns it into a DIB, the command line
// writes it as PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fenwix {

// 0x00BBGGRR, red in the low byte, as everywhere in the engine.
using Colorref = std::uint32_t;

constexpr Colorref MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<Colorref>(red) | (static_cast<Colorref>(green) << 8) |
         (static_cast<Colorref>(blue) << 16);
}
constexpr std::uint8_t RedOf(Colorref c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GreenOf(Colorref c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(Colorref c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

constexpr Colorref kWhite = MakeColor(255, 255, 255);

class Surface {
 public:
  static constexpr int kBytesPerPixel = 3;

  Surface() = default;
  Surface(int width, int height) { SetSize(width, height); }

  // Resizes, keeping the pixels that stay inside; new pixels are black.
  // REQUIRES: width >= 0, height >= 0.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  std::span<std::uint8_t> Row(int y);
  std::span<const std::uint8_t> Row(int y) const;
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  // Colour of one pixel; REQUIRES the point inside.
  Colorref PixelAt(int x, int y) const;
  // Sets one pixel; points outside are ignored.
  void SetPixel(int x, int y, Colorref color);

  // Pen drawing with the GDI rule: LineTo draws from the current point up to,
  // but not including, the end point, which becomes the current point.
  // Pixels outside the surface are clipped.
  void SetPen(Colorref color) { pen_ = color; }
  void MoveTo(int x, int y) { pen_x_ = x; pen_y_ = y; }
  void LineTo(int x, int y);

  // Fills the rectangle [left, right) x [top, bottom), clipped.
  void FillRect(int left, int top, int right, int bottom, Colorref color);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  Colorref pen_ = 0;
  int pen_x_ = 0;
  int pen_y_ = 0;
};

// A 32-bit picture: 4 bytes a pixel (red, green, blue, alpha), straight (not
// premultiplied) alpha, rows top to bottom, no padding.
struct RgbaImage {
  static constexpr int kBytesPerPixel = 4;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace fenwix
