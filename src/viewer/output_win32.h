// The viewer's pictures out of the program: the clipboard, PNG files and the
// printer.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "viewer/facts.h"

namespace fenwix::viewer {

// Puts a picture (straight alpha) on the clipboard three ways: "PNG" and
// CF_DIBV5 with its transparency, for programs that take it, and CF_DIB
// over white for the others. False when the clipboard cannot be had.
bool CopyPicture(HWND owner, const RgbaImage& picture);

// Puts text on the clipboard (CF_UNICODETEXT). False when the clipboard
// cannot be had.
bool CopyText(HWND owner, const std::wstring& text);

// Writes a picture as an RGBA PNG through the Windows Imaging Component.
// The file appears whole or not at all (written beside, then renamed).
bool WritePng(const RgbaImage& picture, const std::filesystem::path& path);

// What a printed design sheet holds.
struct SheetContent {
  std::wstring title;
  std::vector<Fact> facts;
  std::vector<ThreadBlock> blocks;
  bool design_ok = false;
};

// Draws the picture for a printer of `pixels_per_mm` into at most
// `width` x `height` printer pixels. Supplied by the window, which owns the
// design and the engine's view.
struct SheetPicture {
  virtual ~SheetPicture() = default;
  // Fit: the whole design as large as the box holds. Real size: 1 mm on
  // paper is 1 mm, the design's middle kept when it is larger than the box.
  virtual bool Draw(int width, int height, double pixels_per_mm, bool real_size, RgbaImage& out) const = 0;
};

// Shows the print dialog and prints one sheet: the picture, then the facts
// and the thread sequence with swatches. False when cancelled or failed.
bool PrintSheet(HWND owner, const SheetContent& content, const SheetPicture& picture, bool real_size);

}  // namespace fenwix::viewer
