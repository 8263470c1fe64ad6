// The portable surface as a Windows 24-bit DIB section, and back.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/surface.h"

namespace fenwix {

// A new bottom-up 24-bit DIB section with the surface's pixels (rows padded
// to four bytes); nullptr when GDI cannot make one. The caller owns it.
HBITMAP CreateDibFromSurface(const Surface& surface);

// Draws an icon onto the surface with its top-left corner at (x, y), through
// a DIB section and the icon's own mask. Returns false when GDI fails; the
// surface is then unchanged.
bool DrawIconOnSurface(Surface& surface, HICON icon, int x, int y);

// The width and height of an icon's image; {0, 0} when unreadable.
SIZE IconSize(HICON icon);

}  // namespace fenwix
