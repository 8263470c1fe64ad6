// The preview handler: Explorer's preview pane (Alt+P) shows the selected
// design as large as the pane allows, with its figures and its thread
// sequence. Explorer runs it in the shell's preview host process.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "preview/loadeddesign.h"
#include "shell/comptr.h"

#include "shell/comobject.h"

namespace fenwix::shell {

// {CAA5D902-59DF-4EE8-B539-046223F849F0}
inline constexpr CLSID kPreviewHandlerClsid = {
    0xCAA5D902, 0x59DF, 0x4EE8, {0xB5, 0x39, 0x04, 0x62, 0x23, 0xF8, 0x49, 0xF0}};
// The shell's 64-bit preview host (prevhost.exe), which loads preview handlers
// out of Explorer's process.
inline constexpr wchar_t kPreviewHostAppId[] = L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";

// The pane's child windows, by control identifier: the picture, the text
// lines below it, then one swatch per colour block in sewing order (its
// text the block's stitch count, and the thread's name where known).
inline constexpr int kPanePictureId = 100;
inline constexpr int kPaneFirstLineId = 101;  // name, size, stitches, threads and colours
inline constexpr int kPaneLineCount = 4;
inline constexpr int kPaneFirstSwatchId = 200;
// At most this many swatches: a design of thousands of blocks gets a last
// line that says how many more there are rather than thousands of windows.
inline constexpr int kPaneMaxSwatches = 256;
inline constexpr int kPaneMoreId = kPaneFirstSwatchId + kPaneMaxSwatches;

class TFenwixPreviewHandler final : public ComObject<IPreviewHandler, IPreviewHandlerVisuals, IOleWindow, IObjectWithSite, IInitializeWithItem, IInitializeWithFile> {
 public:
  TFenwixPreviewHandler();
  TFenwixPreviewHandler(const TFenwixPreviewHandler&) = delete;
  TFenwixPreviewHandler& operator=(const TFenwixPreviewHandler&) = delete;

  // No IInitializeWithStream: hosts prefer it to the others, and a stream
  // has the design's name but not its folder, where its colour files are.
  // IInitializeWithItem: the item's path, as IInitializeWithFile; an item
  // with no path of its own (inside an archive, say) is read through its
  // stream (at most kMaxDesignBytes) and shown without colour files.
  // IInitializeWithFile: keeps the path; colour files beside it apply.
  // Once until Unload; read only.
  HRESULT STDMETHODCALLTYPE Initialize(IShellItem* item, DWORD mode) override;
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD mode) override;

  // IPreviewHandler
  HRESULT STDMETHODCALLTYPE SetWindow(HWND parent, const RECT* rect) override;
  HRESULT STDMETHODCALLTYPE SetRect(const RECT* rect) override;
  // Loads the design and shows it in a child window of the host's window.
  HRESULT STDMETHODCALLTYPE DoPreview() override;
  // Destroys the window and forgets the design: Initialize may come again.
  HRESULT STDMETHODCALLTYPE Unload() override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE QueryFocus(HWND* focused) override;
  // Nothing of ours takes keys: every key goes to the host's frame.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

  // IPreviewHandlerVisuals: the host's colours and font, also after DoPreview.
  HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF color) override;
  HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTW* font) override;
  HRESULT STDMETHODCALLTYPE SetTextColor(COLORREF color) override;

  // IOleWindow: the host's window given to SetWindow.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

  // IObjectWithSite
  HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
  HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** site) override;

 private:
  ~TFenwixPreviewHandler();

  enum class Source { kNone, kBytes, kPath };

  // Owned GDI objects, deleted with their holder.
  struct GdiDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
  };
  using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiDeleter>;
  using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiDeleter>;

  static LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HRESULT CreatePane();
  void DestroyPane();
  // Drops the pane's handles once its windows are gone (destroyed by us, or
  // with the host's window).
  void ForgetPane();
  void Layout();
  void ShowPicture(int width, int height);
  void DrawPicture(const DRAWITEMSTRUCT& item);
  void DrawSwatch(const DRAWITEMSTRUCT& item);
  HFONT Font() const;
  std::wstring DisplayName() const;

  Source source_ = Source::kNone;
  std::vector<std::uint8_t> bytes_;  // an item's content, when it has no path
  std::wstring name_;                // the path, or the item's name
  LoadedDesign design_;
  bool loaded_ = false;

  ComPtr<IUnknown> site_;
  HWND parent_ = nullptr;
  RECT rect_{};
  HWND pane_ = nullptr;
  WNDPROC static_proc_ = nullptr;  // the proc the pane's window class had
  HWND picture_ = nullptr;
  std::vector<HWND> lines_;
  std::vector<HWND> swatches_;
  HWND more_ = nullptr;
  int picture_width_ = 0;   // the picture control's size the pixels were drawn for
  int picture_height_ = 0;
  int picture_drawn_width_ = 0;  // the pixels' own size (at most kMaxViewSide)
  int picture_drawn_height_ = 0;
  int picture_origin_x_ = 0;  // where the pixels go in the picture control
  int picture_origin_y_ = 0;
  std::vector<std::uint8_t> picture_pixels_;  // blue, green, red, unused; top to bottom

  COLORREF background_;
  COLORREF text_color_;
  OwnedBrush background_brush_;
  OwnedFont font_;  // the host's, when it gave one
};

}  // namespace fenwix::shell
