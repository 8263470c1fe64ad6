/*
 * Moves pixels between the portable Surface and Windows 24-bit DIB sections. CreateDib makes a
 * bottom-up DIB section. DibRow finds a surface row inside it using the four-byte-padded stride,
 * and CopySurfaceToDib copies each surface row into place. CreateDibFromSurface hands the filled
 * bitmap to its caller. DrawIconOnSurface fills a temporary bitmap, has GDI draw the icon into it
 * through a memory DC, copies the rows back and deletes the bitmap.
 */
#include "platform/dib_win32.h"

#include <algorithm>
#include <cstring>

namespace fenwix {

namespace {

// Surface rows are copied byte for byte, so this relies on the surface holding three bytes per
// pixel, blue first, as GDI does.
constexpr int kBitsPerPixel = 24;

// Rows pad to whole 32-bit words. Width 5 gives 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes
// hold 15 bytes of pixels.
std::size_t DibStride(int width) {
  return (static_cast<std::size_t>(width) * kBitsPerPixel + 31) / 32 * 4;
}

// Bottom-up: the surface's row y is the DIB's row height - 1 - y.
HBITMAP CreateDib(int width, int height, std::uint8_t*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = kBitsPerPixel;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  // No section handle is passed, so GDI allocates the pixel memory itself. Success is then judged
  // by the pixel pointer it returns.
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  bits = static_cast<std::uint8_t*>(memory);
  return bits != nullptr ? bitmap : nullptr;
}

std::uint8_t* DibRow(std::uint8_t* bits, int width, int height, int y) {
  // With height 10, surface row 0 lies at 9 * stride: the top row comes last in memory.
  return bits + DibStride(width) * static_cast<std::size_t>(height - 1 - y);
}

// Only width * 3 bytes go into each DIB row; the padding bytes after them are not written.
void CopySurfaceToDib(const Surface& surface, std::uint8_t* bits) {
  for (int y = 0; y < surface.Height(); ++y) {
    const auto row = surface.Row(y);
    std::copy(row.begin(), row.end(), DibRow(bits, surface.Width(), surface.Height(), y));
  }
}

// Owns a memory DC for the screen and deletes it when it leaves scope. Copying is disabled so the
// DC is deleted once only.
class MemoryDc {
 public:
  MemoryDc() : dc_(::CreateCompatibleDC(nullptr)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) ::DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

HBITMAP CreateDibFromSurface(const Surface& surface) {
  // An empty surface gives nullptr before GDI is asked for anything.
  if (surface.Width() <= 0 || surface.Height() <= 0) return nullptr;
  std::uint8_t* bits = nullptr;
  const HBITMAP bitmap = CreateDib(surface.Width(), surface.Height(), bits);
  if (bitmap == nullptr) return nullptr;
  CopySurfaceToDib(surface, bits);
  return bitmap;
}

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  // GetIconInfo makes bitmaps that the caller must delete, which is why both handles are freed
  // below.
  if (!::GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bm{};
  SIZE size{0, 0};
  if (info.hbmColor != nullptr && ::GetObjectW(info.hbmColor, sizeof bm, &bm) != 0) {
    size = {bm.bmWidth, bm.bmHeight};
  } else if (info.hbmMask != nullptr && ::GetObjectW(info.hbmMask, sizeof bm, &bm) != 0) {
    size = {bm.bmWidth, bm.bmHeight / 2};  // a monochrome icon: mask over image
  }
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  return size;
}

bool DrawIconOnSurface(Surface& surface, HICON icon, int x, int y) {
  const int width = surface.Width();
  const int height = surface.Height();
  if (width <= 0 || height <= 0) return false;
  std::uint8_t* bits = nullptr;
  const HBITMAP bitmap = CreateDib(width, height, bits);
  if (bitmap == nullptr) return false;
  bool drawn = false;
  {
    // The DC lives only in this block, so it is gone before the rows are read back and the bitmap
    // deleted.
    const MemoryDc dc;
    if (dc.get() != nullptr) {
      // The current picture goes in first, so the icon's mask blends it over what is already
      // there.
      CopySurfaceToDib(surface, bits);
      // The bitmap must be selected into the DC to be drawn on. The previous object is put back
      // before the bitmap is deleted, since GDI will not delete a bitmap still selected.
      const HGDIOBJ previous = ::SelectObject(dc.get(), bitmap);
      // GdiFlush after drawing makes sure batched GDI output has reached the DIB memory before the
      // CPU reads it.
      drawn = ::DrawIconEx(dc.get(), x, y, icon, 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
      ::GdiFlush();
      ::SelectObject(dc.get(), previous);
    }
  }
  // Rows come back only after a successful draw, so a failure leaves the surface untouched. Each
  // copy takes the surface row's length and leaves the DIB padding behind.
  if (drawn) {
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* from = DibRow(bits, width, height, row);
      auto to = surface.Row(row);
      std::copy(from, from + to.size(), to.begin());
    }
  }
  ::DeleteObject(bitmap);
  return drawn;
}

}  // namespace fenwix
