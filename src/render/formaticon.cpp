/*
 * Picks an icon number for a design file's extension, builds a white, optionally framed field of
 * the preview's size, and paints a built-in icon from the generated art table centred in it. Off
 * Windows, DrawFormatIcon chains these steps and falls back to the generic document icon.
 */
#include "render/formaticon.h"

#include <cstdio>
#include <vector>

#include "formaticonart.h"
#include "formats/formattable.h"
#include "platform/file.h"
#include "render/renderer.h"

namespace fenwix {

int FormatIconNumber(const std::filesystem::path& path) {
  const std::string extension = DesignExtension(path);
  // Colour files are matched before the format table is searched.
  if (extension == ".edr") return kColorFileIcon;
  const DesignFormat* format = FindDesignFormat(extension);
  return format != nullptr ? format->icon : 0;
}

std::string FormatIconName(int number) {
  char name[16];
  // The number is padded to three digits (7 gives "ICO_007"), and 16 bytes hold the prefix, any
  // int and the terminator.
  std::snprintf(name, sizeof name, "ICO_%03d", number);
  return name;
}

bool IconFieldFits(int out_width, int out_height, bool /*framed*/) {
  // The same bound as the preview picture it stands in for.
  return out_width > 0 && out_height > 0 &&
         static_cast<std::uint64_t>(out_width) * static_cast<std::uint64_t>(out_height) <= kMaxPreviewPixels;
}

void PrepareIconField(Surface& bitmap, int out_width, int out_height, bool framed) {
  // A white picture framed by the renderer itself, so both frames are one.
  const std::vector<std::uint8_t> white(
      static_cast<std::size_t>(out_width) * static_cast<std::size_t>(out_height) * Surface::kBytesPerPixel, 0xFF);
  CopyPixelsToBitmap(white, bitmap, out_width, out_height, framed);
}

IconOrigin CenteredIconOrigin(const Surface& bitmap, int icon_width, int icon_height) {
  // Integer halving puts any odd leftover pixel right and below: a 102-pixel width with a 32-pixel
  // icon gives x = 35.
  return {(bitmap.Width() - icon_width) / 2, (bitmap.Height() - icon_height) / 2};
}

void DrawBuiltInIcon(Surface& bitmap, int number, int size, IconOrigin origin) {
  if (number < 1 || number > kFormatIconCount) return;
  // Icon numbers start at 1, so number 1 is entry 0.
  const generated::IconArt& art = generated::kFormatIconArt[static_cast<std::size_t>(number - 1)];
  const generated::IconPicture* picture = size == kLargeIconSize   ? &art.large
                                          : size == kSmallIconSize ? &art.small
                                                                   : nullptr;
  if (picture == nullptr) return;
  for (int y = 0; y < picture->size; ++y) {
    for (int x = 0; x < picture->size; ++x) {
      const char pixel = picture->pixels[static_cast<std::size_t>(y * picture->size + x)];
      if (pixel == '.') continue;
      // Each art character is a palette index: '.' means transparent and is skipped above, digits
      // give 0 to 9, and letters count on from 'a' as 10, so 'c' is 12.
      const int index = pixel <= '9' ? pixel - '0' : pixel - 'a' + 10;
      bitmap.SetPixel(origin.x + x, origin.y + y, picture->palette[static_cast<std::size_t>(index)]);
    }
  }
}

#ifndef _WIN32
// Without a shell to ask, an unknown extension gets the generic document.
bool DrawFormatIcon(const void* /*module*/, const std::filesystem::path& path, Surface& bitmap, int out_width,
                    int out_height, bool framed) {
  // The fit is checked before the bitmap is touched, so a false result leaves it as it was.
  if (!IconFieldFits(out_width, out_height, framed)) return false;
  const int found = FormatIconNumber(path);
  PrepareIconField(bitmap, out_width, out_height, framed);
  DrawBuiltInIcon(bitmap, found != 0 ? found : kGenericIconNumber, kLargeIconSize,
                  CenteredIconOrigin(bitmap, kLargeIconSize, kLargeIconSize));
  return true;
}
#endif

}  // namespace fenwix
