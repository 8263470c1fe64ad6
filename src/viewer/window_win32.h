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
#include <vector>

#include "preview/loadeddesign.h"
#include "viewer/facts.h"
#include "viewer/folder.h"
#include "viewer/gdi_win32.h"
#include "viewer/keys.h"
#include "viewer/look.h"
#include "viewer/player.h"
#include "viewer/renderworker.h"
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
  // Shows a loaded design from its start: fitted, whole, nothing chosen.
  void Show(LoadedDesign design);
  static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMain(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnView(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateChildren();
  void UpdateFonts();
  void Layout();
  void OnCommand(int id);
  void ShowFacts();
  void SizeFactsColumns();
  // Ctrl+C in the facts: the selected rows as "label<TAB>value" lines.
  void CopyFacts();
  void UpdateTitle();
  void UpdateScrollBars();
  void UpdateZoomText();
  // The status line: where the pointer is over the design, in the settings' units.
  void ShowPointer(int x, int y);
  void UpdatePlayer();
  void ViewChanged();
  int Scaled(int pixels) const;
  UINT RawDpi() const;

  // The view.
  void PaintView(HDC dc);
  void PaintFailure(HDC dc, const RECT& area);
  enum class FrameState { kReady, kPending, kFailed };
  FrameState RenderFrame();
  // A huge design's view is drawn by the worker; meanwhile the last frame
  // is shown scaled to the view as it is now.
  bool DrawsInBackground() const;
  void RequestFrame();
  void TakeFrame();
  void PaintStale(HDC dc, const RECT& area);
  ViewRequest CurrentRequest(int width, int height) const;
  // The stitches the view shows: the player's, or the whole design while a
  // chosen block is shown from its start.
  std::int64_t DrawnUpto() const;
  bool Playing() const { return DrawnUpto() < design_.StitchCount(); }
  // A click on a thread row: that block shown, the others faded, the player at its start.
  void ChooseBlock(int row);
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
  // File > Open file location.
  void ShowInFolder();
  // The look and the background: drawn, checked in the menu, stored.
  void SetLook(const ViewerLook& look);
  void ChooseBackgroundColor();
  void UpdateLookMenu();
  void Browse(bool next);
  void DrawThreadRow(const DRAWITEMSTRUCT& item);

  HINSTANCE instance_;
  bool metric_;
  HWND window_ = nullptr;
  HWND view_ = nullptr;
  HWND facts_ = nullptr;
  std::vector<Fact> facts_shown_;
  HWND threads_ = nullptr;
  HWND slider_ = nullptr;
  HWND position_text_ = nullptr;
  HWND zoom_text_ = nullptr;
  HWND pointer_text_ = nullptr;
  bool tracking_leave_ = false;  // the view tells when the pointer leaves it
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
  int chosen_block_ = 0;         // 1-based; 0: none (ViewRequest::only_block)
  bool chosen_whole_ = false;    // the chosen block's design shown whole until the player moves
  ViewerLook look_;
  COLORREF custom_colors_[16] = {};  // the colour dialog's own row, for this window

  // The drawn view and what it was drawn for.
  RgbaImage frame_;
  std::optional<StitchPlayer> player_;
  bool frame_valid_ = false;
  bool frame_failed_ = false;     // the worker could not draw this view
  bool frame_requested_ = false;  // the worker draws this view
  std::uint64_t requested_generation_ = 0;
  ViewRegion requested_region_;
  ViewRegion frame_region_;  // what frame_ shows
  ViewRegion dib_region_;    // what the DIB shows, for the scaled stand-in
  bool dib_current_design_ = false;  // the DIB shows this design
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

 private:
  // Last, so that it stops first: its thread posts to the window.
  RenderWorker worker_{[this] { ::PostMessageW(window_, kFrameMessage, 0, 0); }};
  static constexpr UINT kFrameMessage = WM_APP + 1;
};

}  // namespace fenwix::viewer
