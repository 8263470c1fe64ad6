// FENWIX.EXE: the design viewer that the context menu's commands open, as
//   "C:\...\FENWIX.EXE" "C:\...\design.dst"
// Each start is a window of its own (see the README for why).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "preview/settings.h"
#include "viewer/commandline.h"
#include "viewer/window_win32.h"

namespace {

namespace fs = std::filesystem;

// FENWIX.INI beside the program, as the context menu reads it.
fs::path SettingsPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return fs::path(path).replace_extension(L".INI");
}

// Owns COM (the Imaging Component writes the PNG pictures) for the process.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!fenwix::viewer::ViewerWindow::RegisterClasses(instance)) return 1;

  const fenwix::PreviewSettings settings = fenwix::ReadPreviewSettings(SettingsPath());
  fenwix::viewer::ViewerWindow viewer(instance, settings.units_mms);
  if (!viewer.Create(show)) return 1;

  // The design after the program's name; the menu quotes it, people and
  // some tools do not. Shown as Windows spells paths: backslashes.
  if (const std::wstring design = fenwix::viewer::DesignArgument(::GetCommandLineW()); !design.empty()) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(design), error);
    if (error) path = fs::path(design);
    viewer.Open(path.lexically_normal().make_preferred());
  }

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Dialogs of their own run their loops; here the keys go to the control
    // with the focus where it uses them, else to the window's commands.
    if (!viewer.ControlTakesKey(message) && ::TranslateAcceleratorW(viewer.Handle(), viewer.Accelerators(), &message)) {
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
