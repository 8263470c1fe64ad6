// The Windows icon sources: the DLL's own icon resources for known formats,
// the shell's icon of the file for all others.
#include "render/formaticon.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/dib_win32.h"

namespace fenwix {

namespace {

// An icon owned by this call: the shell's handle is destroyed once, a shared
// resource icon never.
class IconHandle {
 public:
  IconHandle(HICON icon, bool owned) : icon_(icon), owned_(owned) {}
  ~IconHandle() {
    if (owned_ && icon_ != nullptr) ::DestroyIcon(icon_);
  }
  IconHandle(const IconHandle&) = delete;
  IconHandle& operator=(const IconHandle&) = delete;
  HICON get() const { return icon_; }

 private:
  HICON icon_;
  bool owned_;
};

}  // namespace

bool DrawFormatIcon(const void* module, const std::filesystem::path& path, Surface& bitmap, int out_width,
                    int out_height, bool framed) {
  if (!IconFieldFits(out_width, out_height, framed)) return false;
  HICON found = nullptr;
  bool owned = false;
  if (const int number = FormatIconNumber(path); number != 0) {
    // A missing resource leaves the field without a symbol, as a blank icon would.
    const std::string name = FormatIconName(number);
    found = ::LoadIconA(static_cast<HINSTANCE>(const_cast<void*>(module)), name.c_str());
  } else {
    SHFILEINFOW info{};
    if (::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON) == 0) return false;
    found = info.hIcon;
    owned = true;
  }
  const IconHandle icon(found, owned);
  PrepareIconField(bitmap, out_width, out_height, framed);
  if (icon.get() != nullptr) {
    const SIZE size = IconSize(icon.get());
    const IconOrigin origin = CenteredIconOrigin(bitmap, size.cx, size.cy);
    DrawIconOnSurface(bitmap, icon.get(), origin.x, origin.y);
  }
  return true;
}

}  // namespace fenwix
