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

#include "preview/settings.h"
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
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!fenwix::viewer::ViewerWindow::RegisterClasses(instance)) return 1;

  const fenwix::PreviewSettings settings = fenwix::ReadPreviewSettings(SettingsPath());
  fenwix::viewer::ViewerWindow viewer(instance, settings.units_mms);
  if (!viewer.Create(show)) return 1;

  // The design is the first argument; the menu quotes it.
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv != nullptr) {
    if (argc >= 2 && argv[1][0] != L'\0') viewer.Open(fs::absolute(fs::path(argv[1])));
    ::LocalFree(argv);
  }

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Dialogs of their own run their loops; here the keys go to the window's commands.
    if (::TranslateAcceleratorW(viewer.Handle(), viewer.Accelerators(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
