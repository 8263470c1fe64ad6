// The viewer's main window: the design's view with its scroll bars, the
// facts and the thread sequence beside it, the stitch player and the
// design buttons below.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "preview/loadeddesign.h"
#include "viewer/folder.h"
#include "viewer/gdi_win32.h"
#include "viewer/keys.h"
#include "viewer/player.h"
#include "viewer/viewport.h"

namespace fenwix::viewer {

// Window classes, which the tests look for too.
inline constexpr wchar_t kMainClass[] = L"FenwixViewer";
inline constexpr wchar_t kViewClass[] = L"FenwixViewArea";

class ViewerWindow {
 public:
  // `metric`: sizes in millimetres first (FENWIX.INI's UNITS_MMS).
  ViewerWindow(HINSTANCE instance, bool metric);
  ~ViewerWindow();
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  static bool RegisterClasses(HINSTANCE instance);
  bool Create(int show);
  HWND Handle() const { return window_; }
  // Shows a design; one that cannot be shown gets the failure view.
  void Open(const std::filesystem::path& design);

 private:
  static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMain(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnView(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateChildren();
  void UpdateFonts();
  void Layout();
  void OnCommand(int id);
  void ShowFacts();
  void UpdateTitle();
  void UpdateScrollBars();
  void UpdateZoomText();
  void UpdatePlayer();
  void ViewChanged();
  int Scaled(int pixels) const;
  UINT RawDpi() const;

  // The view.
  void PaintView(HDC dc);
  void PaintFailure(HDC dc, const RECT& area);
  bool RenderFrame();
  // The whole view in tiles of at most kMaxViewSide, the first `upto`
  // stitches sewn, for windows larger than the engine draws at once.
  bool DrawTiles(std::int64_t upto, RgbaImage& out) const;
  ViewRequest CurrentRequest(int width, int height) const;
  bool Playing() const { return position_ < design_.StitchCount(); }
  void SeekPlayer(std::int64_t position);
  void StepBlock(int direction);
  void TogglePlay();
  void OnTimer();
  void OnScroll(int bar, int code);

  // Out.
  bool DrawPicture(int width, int height, RgbaImage& out) const;
  void CopyToClipboard();
  void SaveAsPng();
  void Print(bool real_size);
  void OpenWithDialog();
  void Browse(bool next);
  void DrawThreadRow(const DRAWITEMSTRUCT& item);

  HINSTANCE instance_;
  bool metric_;
  HWND window_ = nullptr;
  HWND view_ = nullptr;
  HWND facts_ = nullptr;
  HWND threads_ = nullptr;
  HWND slider_ = nullptr;
  HWND position_text_ = nullptr;
  HWND zoom_text_ = nullptr;
  HWND buttons_[7] = {};
  HACCEL accelerators_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  FontHandle font_;

  FolderBrowser folder_;
  LoadedDesign design_;
  Viewport viewport_;
  std::int64_t position_ = 0;  // the stitch player's stitch; StitchCount() when whole
  bool playing_ = false;
  PlayClock clock_;
  std::int64_t played_to_ = 0;  // where the last tick put the player

  // The drawn view and what it was drawn for.
  RgbaImage frame_;
  std::optional<StitchPlayer> player_;
  bool frame_valid_ = false;
  BitmapHandle dib_;
  void* dib_bits_ = nullptr;
  int dib_width_ = 0;
  int dib_height_ = 0;

  // Dragging the design.
  bool dragging_ = false;
  POINT drag_from_{};

 public:
  HACCEL Accelerators() const { return accelerators_; }
  // True when the key in `message` goes to the control it was sent to (the
  // one with the focus) rather than to the window's commands.
  bool ControlTakesKey(const MSG& message) const;
};

}  // namespace fenwix::viewer
