// The picture shown when a design cannot be previewed: the icon of its
// format, centred in a white field of the preview's size.
#pragma once

#include <filesystem>
#include <string>

#include "platform/surface.h"

namespace fenwix {

inline constexpr int kGenericIconNumber = 1;  // a plain document
inline constexpr int kFormatIconCount = 31;   // ICO_001 .. ICO_031
inline constexpr int kLargeIconSize = 32;
inline constexpr int kSmallIconSize = 16;

// The icon number of the file's extension (any case) in the preview extension
// table, or 0 when the extension is not there.
int FormatIconNumber(const std::filesystem::path& path);

// The resource name of an icon: 3 gives "ICO_003".
std::string FormatIconName(int number);

// True when a field of this preview size can be drawn: positive sizes, and no
// more pixels than the preview picture itself may have (kMaxPreviewPixels).
bool IconFieldFits(int out_width, int out_height, bool framed);

// Sizes the bitmap ((out_width + 2) x (out_height + 2) when framed), fills it
// white and draws the sunken frame exactly as the renderer frames a preview.
// REQUIRES: IconFieldFits(out_width, out_height, framed).
void PrepareIconField(Surface& bitmap, int out_width, int out_height, bool framed);

// Where an icon of this size goes to be centred on the bitmap.
struct IconOrigin {
  int x;
  int y;
};
IconOrigin CenteredIconOrigin(const Surface& bitmap, int icon_width, int icon_height);

// Draws the built-in picture of icon `number` (1..31) at `size` (16 or 32)
// with its top-left corner at `origin`; transparent pixels keep the bitmap's
// colour. Does nothing for an unknown number or size.
void DrawBuiltInIcon(Surface& bitmap, int number, int size, IconOrigin origin);

// Draws the file's format icon centred in a white field of the preview size,
// framed like a preview when `framed`. Known extensions get their own icon;
// others get the shell's icon of the file on Windows (false, bitmap
// untouched, when the shell has none) and the generic document elsewhere.
// `module` is the DLL's instance handle on Windows, where the icons are
// resources; it is not used elsewhere. Also false, with the bitmap untouched,
// when the field does not fit (IconFieldFits).
bool DrawFormatIcon(const void* module, const std::filesystem::path& path, Surface& bitmap, int out_width,
                    int out_height, bool framed);

}  // namespace fenwix
