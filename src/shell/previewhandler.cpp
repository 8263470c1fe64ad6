/*
 * Shows a design in Explorer's preview pane. The handler is initialised with a path or, failing
 * that, with the item's stream bytes; DoPreview loads the design once and builds a child window of
 * the host's with a picture, four text lines and colour swatches. The pane is a subclassed static
 * control whose user data points back at the handler, so PaneProc routes its messages to
 * HandleMessage, which paints, draws the owner-drawn controls and reruns Layout on resize.
 * ShowPicture caches blended pixels for the current picture size, and DrawPicture copies them onto
 * the control.
 */
#include "shell/previewhandler.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <span>
#include <string_view>

#include <shlguid.h>

#include "platform/surface.h"
#include "preview/menutext.h"
#include "render/formaticon.h"
#include "shell/comptr.h"
#include "shell/designstream.h"
#include "shell/longpath.h"
#include "shell/server.h"

namespace fenwix::shell {

namespace {

// The pane's layout, in pixels.
constexpr int kMargin = 8;
constexpr int kGap = 6;              // between the picture and the text
constexpr int kSwatchSpacing = 14;   // between swatches in a row
constexpr int kSwatchTextGap = 5;    // between a swatch's square and its text
constexpr int kMinPictureSide = 16;  // a smaller picture is left out

// A design's failure picture shows its format's icon at this size.
constexpr int kFailureIconSize = kLargeIconSize;

// The item's name of that kind, or "" when it has none.
std::wstring ItemName(IShellItem* item, SIGDN kind) {
  wchar_t* raw = nullptr;
  // A failed call gives "", as does an item with no name of that kind, such as one outside the
  // file system asked for SIGDN_FILESYSPATH; Initialize relies on this to fall back to the stream.
  if (FAILED(item->GetDisplayName(kind, &raw))) return {};
  const std::unique_ptr<wchar_t, CoTaskFree> owned(raw);
  return raw != nullptr ? std::wstring(raw) : std::wstring();
}

std::wstring FileNameOf(const std::wstring& path) {
  // Either separator counts: "C:\a\b.dst" gives "b.dst", and a bare stream name with no separator
  // comes back whole.
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// "1 stitch", "567 stitches": the pane's own lines count in words (the
// menu's lines keep their own form).
std::wstring Counted(std::int64_t count, const wchar_t* one, const wchar_t* many) {
  // Only a count of exactly 1 takes the singular: 1 gives "1 stitch", while 0 and 567 take the
  // plural.
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// "36.0 x 63.4 mm (1.42 x 2.50 inches)"
std::wstring SizeText(const DesignInfo& info) {
  return Widen(FormatDesignSize(false, true, info.Width()) + " x " + FormatDesignSize(true, true, info.Height()) +
               " (" + FormatDesignSize(false, false, info.Width()) + " x " +
               FormatDesignSize(true, false, info.Height()) + ")");
}

std::wstring SwatchText(const ThreadBlock& block) {
  std::wstring text = std::to_wstring(block.stitches);
  if (!block.name.empty()) text += L"  " + Widen(block.name);
  return text;
}

std::wstring WindowText(HWND window) {
  // The buffer is one longer than the length, for the terminator GetWindowTextW writes; the string
  // is then cut to the count actually copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The picture's rows as SetDIBitsToDevice takes them (blue, green, red and
// an unused byte, top to bottom): the view's straight alpha laid over the
// pane's background, each channel rounded to nearest.
void ViewToBgrx(const RgbaImage& image, COLORREF background, std::vector<std::uint8_t>& out) {
  constexpr unsigned kOpaque = 255;
  const unsigned under[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  out.resize(image.pixels.size());
  // The output has four bytes per pixel, as the input does, so it matches the image's size; the
  // source is read as red, green, blue and alpha.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const unsigned alpha = image.pixels[i + 3];
    const unsigned over[3] = {image.pixels[i + 2], image.pixels[i + 1], image.pixels[i]};
    for (int c = 0; c < 3; ++c) {
      // This blends with straight alpha and rounds by adding half of 255: alpha 128 white over
      // black gives (255*128 + 127) / 255 = 128, and alpha 128 black over white gives (255*127 +
      // 127) / 255 = 127.
      out[i + c] = static_cast<std::uint8_t>((over[c] * alpha + under[c] * (kOpaque - alpha) + kOpaque / 2) / kOpaque);
    }
    // A 32-bit BI_RGB bitmap ignores the fourth byte; it is set to zero rather than left over from
    // an earlier size.
    out[i + 3] = 0;
  }
}

void SurfaceToBgrx(const Surface& surface, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(surface.Width()) * surface.Height() * 4);
  for (int y = 0; y < surface.Height(); ++y) {
    const std::span<const std::uint8_t> row = surface.Row(y);
    // Each three-byte pixel is copied in the surface's own byte order with a zero fourth byte,
    // matching DrawPicture's 32-bit bitmap; bytes after the last whole pixel of a row are skipped.
    for (std::size_t x = 0; x + 2 < row.size(); x += 3) out.insert(out.end(), {row[x], row[x + 1], row[x + 2], 0});
  }
}

HWND CreateChild(HWND parent, int id, DWORD style, const std::wstring& text) {
  // SS_NOPREFIX makes an "&" in a file name show as itself. The id, passed in place of a menu,
  // comes back as CtlID in WM_DRAWITEM, which is how HandleMessage tells the picture from the
  // swatches.
  return ::CreateWindowExW(0, L"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX | style, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ServerModule(), nullptr);
}

}  // namespace

// The handler uses the system colours until the host calls SetBackgroundColor or SetTextColor.
TFenwixPreviewHandler::TFenwixPreviewHandler()
    : background_(::GetSysColor(COLOR_WINDOW)), text_color_(::GetSysColor(COLOR_WINDOWTEXT)) {}

TFenwixPreviewHandler::~TFenwixPreviewHandler() {
  // Destroying the pane here runs its WM_NCDESTROY while the handler still exists; that restores
  // the static control's procedure and clears the pointer back to this object.
  DestroyPane();
}

HRESULT TFenwixPreviewHandler::Initialize(IShellItem* item, DWORD mode) {
  if (item == nullptr) return E_INVALIDARG;
  // Only one Initialize is allowed per Unload: a second call is refused rather than replacing the
  // design.
  if (source_ != Source::kNone) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  // The preview only reads, so any mode that asks for write access is refused.
  if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
  try {
    // An item with a file-system path takes the path route, so the design is opened by name
    // instead of being copied into memory; the path overload repeats the checks and sets source_.
    if (const std::wstring path = ItemName(item, SIGDN_FILESYSPATH); !path.empty()) return Initialize(path.c_str(), mode);
    ComPtr<IStream> stream;
    if (const HRESULT bound = item->BindToHandler(nullptr, BHID_Stream, IID_IStream, stream.OutVoid()); FAILED(bound)) {
      return bound;
    }
    DesignStream design;
    if (const HRESULT read = ReadDesignStream(stream.get(), design); FAILED(read)) return read;
    // A stream with no name of its own is named after the item, so the pane's first line and the
    // failure icon still have a file name to go by.
    if (design.name.empty()) design.name = ItemName(item, SIGDN_PARENTRELATIVEPARSING);
    bytes_ = std::move(design.bytes);
    name_ = std::move(design.name);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // source_ changes only after the whole read has succeeded, so a failure leaves the handler
  // uninitialised and Initialize may be called again.
  source_ = Source::kBytes;
  return S_OK;
}

HRESULT TFenwixPreviewHandler::Initialize(LPCWSTR path, DWORD mode) {
  if (path == nullptr || *path == L'\0') return E_INVALIDARG;
  if (source_ != Source::kNone) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
  try {
    // Only the path is kept here; DoPreview opens the file.
    name_ = path;
    source_ = Source::kPath;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TFenwixPreviewHandler::SetWindow(HWND parent, const RECT* rect) {
  if (parent == nullptr || rect == nullptr) return E_INVALIDARG;
  parent_ = parent;
  rect_ = *rect;
  // A pane made for an earlier window moves into the new parent and rectangle; if there is no
  // pane, DoPreview later creates it there.
  if (pane_ != nullptr) {
    ::SetParent(pane_, parent_);
    ::SetWindowPos(pane_, nullptr, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

HRESULT TFenwixPreviewHandler::SetRect(const RECT* rect) {
  if (rect == nullptr) return E_INVALIDARG;
  rect_ = *rect;
  if (pane_ != nullptr) {
    // WM_SIZE lays the pane out again and draws the picture at its new size.
    ::SetWindowPos(pane_, nullptr, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

HRESULT TFenwixPreviewHandler::DoPreview() {
  if (source_ == Source::kNone || parent_ == nullptr) return E_UNEXPECTED;
  try {
    // The design is loaded once per Initialize; later calls, such as after a new SetWindow, only
    // lay out or recreate the pane.
    if (!loaded_) {
      // A path goes through ExtendedLengthPath so that designs beyond MAX_PATH still open; bytes
      // are handed over with the kept name as their path.
      design_ = source_ == Source::kPath
                    ? LoadedDesign::FromFile(std::filesystem::path(ExtendedLengthPath(name_)))
                    : LoadedDesign::FromBytes(std::span<const std::uint8_t>(bytes_), std::filesystem::path(name_));
      loaded_ = true;
      // The loaded design holds what drawing needs; the file's bytes go.
      std::vector<std::uint8_t>().swap(bytes_);
    }
    if (pane_ != nullptr) {
      Layout();
      return S_OK;
    }
    // Either there is no pane yet, or it was destroyed along with the host's window, so a new one
    // is made.
    return CreatePane();
  } catch (const std::bad_alloc&) {
    // A pane that was half built when the exception came is taken down; whatever was already
    // loaded stays for the next DoPreview.
    DestroyPane();
    return E_OUTOFMEMORY;
  } catch (...) {
    DestroyPane();
    return E_FAIL;
  }
}

HRESULT TFenwixPreviewHandler::Unload() {
  DestroyPane();
  // This returns the handler to the state of a new one, so Initialize can be called again; the
  // swaps and shrink_to_fit release the memory, not just the contents.
  design_ = LoadedDesign();
  loaded_ = false;
  std::vector<std::uint8_t>().swap(bytes_);
  name_.clear();
  name_.shrink_to_fit();
  source_ = Source::kNone;
  return S_OK;
}

HRESULT TFenwixPreviewHandler::SetFocus() {
  // S_FALSE here means there is no window to focus yet.
  if (pane_ == nullptr) return S_FALSE;
  ::SetFocus(pane_);
  return S_OK;
}

HRESULT TFenwixPreviewHandler::QueryFocus(HWND* focused) {
  if (focused == nullptr) return E_INVALIDARG;
  *focused = ::GetFocus();
  if (*focused != nullptr) return S_OK;
  // GetFocus returns null both when nothing in this thread has focus and when it fails; a zero
  // last error becomes E_FAIL.
  const DWORD error = ::GetLastError();
  return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT TFenwixPreviewHandler::TranslateAccelerator(MSG* message) {
  // Keys go back to the host's frame, found through the site; S_FALSE tells the host the key was
  // not handled.
  if (!site_) return S_FALSE;
  ComPtr<IPreviewHandlerFrame> frame;
  if (FAILED(site_->QueryInterface(IID_IPreviewHandlerFrame, frame.OutVoid())) || !frame) return S_FALSE;
  return frame->TranslateAccelerator(message);
}

HRESULT TFenwixPreviewHandler::SetBackgroundColor(COLORREF color) {
  background_ = color;
  // The old brush holds the old colour; every drawing path creates a new one when it finds the
  // brush reset.
  background_brush_.reset();
  if (pane_ != nullptr) {
    // Zeroing the cached size makes ShowPicture blend the picture again during Layout.
    picture_width_ = picture_height_ = 0;  // the picture is drawn over the background
    Layout();
  }
  return S_OK;
}

HRESULT TFenwixPreviewHandler::SetFont(const LOGFONTW* font) {
  if (font == nullptr) return E_INVALIDARG;
  // The font is made before anything changes, so a LOGFONT the system cannot create leaves the
  // pane as it was.
  OwnedFont made(::CreateFontIndirectW(font));
  if (made == nullptr) return E_FAIL;
  font_ = std::move(made);
  if (pane_ != nullptr) {
    // Layout measures with Font() on its own device context, but each text child needs the handle
    // in order to draw.
    for (HWND child : lines_) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    for (HWND child : swatches_) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    if (more_ != nullptr) ::SendMessageW(more_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    Layout();
  }
  return S_OK;
}

HRESULT TFenwixPreviewHandler::SetTextColor(COLORREF color) {
  text_color_ = color;
  if (pane_ != nullptr) ::InvalidateRect(pane_, nullptr, TRUE);
  return S_OK;
}

HRESULT TFenwixPreviewHandler::GetWindow(HWND* window) {
  if (window == nullptr) return E_INVALIDARG;
  *window = parent_;
  return parent_ != nullptr ? S_OK : E_FAIL;
}

HRESULT TFenwixPreviewHandler::ContextSensitiveHelp(BOOL /*enter*/) { return E_NOTIMPL; }

HRESULT TFenwixPreviewHandler::SetSite(IUnknown* site) {
  site_ = ComPtr<IUnknown>(site);
  return S_OK;
}

HRESULT TFenwixPreviewHandler::GetSite(REFIID iid, void** site) {
  if (site == nullptr) return E_POINTER;
  *site = nullptr;
  // Without a site the result is E_FAIL, with *site already set to null.
  return site_ ? site_->QueryInterface(iid, site) : E_FAIL;
}

// ---------------------------------------------------------------------------
// The pane: a static control of the host's window, subclassed so that its
// children's colours, the swatches and the layout are ours. No window class
// of our own: one registered by the DLL would outlive it when it unloads.

HFONT TFenwixPreviewHandler::Font() const {
  // This is the host's font once SetFont has supplied one; otherwise it is the stock GUI font,
  // which is never freed.
  return font_ != nullptr ? font_.get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

std::wstring TFenwixPreviewHandler::DisplayName() const { return FileNameOf(name_); }

HRESULT TFenwixPreviewHandler::CreatePane() {
  pane_ = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_CLIPCHILDREN, rect_.left, rect_.top,
                            rect_.right - rect_.left, rect_.bottom - rect_.top, parent_, nullptr, ServerModule(),
                            nullptr);
  if (pane_ == nullptr) return HRESULT_FROM_WIN32(::GetLastError());
  ::SetWindowLongPtrW(pane_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  static_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(pane_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TFenwixPreviewHandler::PaneProc)));

  const std::wstring name = DisplayName();
  picture_ = CreateChild(pane_, kPanePictureId, SS_OWNERDRAW, name);
  std::vector<std::wstring> texts;
  // A readable design gets its name, size, stitch count, and thread changes with colours; a design
  // that failed gets its name, the two fixed failure lines and the engine's message.
  if (design_.Ok()) {
    const DesignInfo& info = design_.Info();
    texts = {name, SizeText(info), Counted(info.StitchCount, L"stitch", L"stitches"),
             Counted(info.ThreadChanges, L"thread change", L"thread changes") + L", " +
                 Counted(info.DistinctColors, L"color", L"colors")};
  } else {
    texts = {name, Widen(kCannotDisplayText), Widen(kProbablyCorruptText), Widen(design_.Message())};
  }
  for (int i = 0; i < kPaneLineCount; ++i) {
    lines_.push_back(CreateChild(pane_, kPaneFirstLineId + i, SS_LEFT | SS_ENDELLIPSIS, texts[static_cast<std::size_t>(i)]));
  }
  const std::vector<ThreadBlock>& blocks = design_.Blocks();
  // At most kPaneMaxSwatches controls are made; Layout counts the blocks beyond them into the
  // summary line.
  const std::size_t shown = std::min<std::size_t>(blocks.size(), kPaneMaxSwatches);
  for (std::size_t i = 0; i < shown; ++i) {
    swatches_.push_back(CreateChild(pane_, kPaneFirstSwatchId + static_cast<int>(i), SS_OWNERDRAW, SwatchText(blocks[i])));
  }
  // If any child control failed to be created, the whole pane fails, and no half-built pane is
  // kept.
  const bool all_made = picture_ != nullptr &&
                        std::none_of(lines_.begin(), lines_.end(), [](HWND w) { return w == nullptr; }) &&
                        std::none_of(swatches_.begin(), swatches_.end(), [](HWND w) { return w == nullptr; });
  if (!all_made) {
    // The error is read before DestroyPane, whose calls could overwrite it; a zero becomes E_FAIL.
    const DWORD error = ::GetLastError();
    DestroyPane();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  const WPARAM font = reinterpret_cast<WPARAM>(Font());
  for (HWND child : lines_) ::SendMessageW(child, WM_SETFONT, font, FALSE);
  for (HWND child : swatches_) ::SendMessageW(child, WM_SETFONT, font, FALSE);
  // The pane was created without WS_VISIBLE, so it appears only after its children have been
  // placed.
  Layout();
  ::ShowWindow(pane_, SW_SHOW);
  return S_OK;
}

void TFenwixPreviewHandler::DestroyPane() {
  // Destroying the pane destroys its children; WM_NCDESTROY forgets them.
  if (pane_ != nullptr) ::DestroyWindow(pane_);
  // This also clears the members when there was no pane, or when WM_NCDESTROY has already done so;
  // a second reset changes nothing.
  ForgetPane();
}

void TFenwixPreviewHandler::ForgetPane() {
  pane_ = nullptr;
  picture_ = nullptr;
  lines_.clear();
  swatches_.clear();
  more_ = nullptr;
  // The swap frees the cached pixels, and zeroing the sizes makes ShowPicture draw afresh for the
  // next pane.
  std::vector<std::uint8_t>().swap(picture_pixels_);
  picture_width_ = picture_height_ = 0;
}

// Picture on top, as large as what the text leaves; below it the four lines,
// then the swatches in rows. The swatches take at most half of the pane; the
// rest are summed up on a last line.
void TFenwixPreviewHandler::Layout() {
  if (pane_ == nullptr) return;
  RECT client{};
  ::GetClientRect(pane_, &client);
  // This is the usable width inside the left and right margins, clamped to zero on a tiny pane.
  const int width = std::max(0, static_cast<int>(client.right) - 2 * kMargin);
  const int height = client.bottom;

  const HDC dc = ::GetDC(pane_);
  const HGDIOBJ old_font = ::SelectObject(dc, Font());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // A line is at least one pixel tall, and each swatch row is two pixels taller than a line, for
  // the square's border.
  const int line = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
  const int row_height = line + 2;
  std::vector<int> swatch_widths;
  for (HWND swatch : swatches_) {
    const std::wstring text = WindowText(swatch);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // A swatch takes its square (row_height wide), the gap, its text and one pixel, capped at the
    // pane width; DrawSwatch's ellipsis cuts a long thread name.
    swatch_widths.push_back(std::min(width, row_height + kSwatchTextGap + static_cast<int>(extent.cx) + 1));
  }
  ::SelectObject(dc, old_font);
  ::ReleaseDC(pane_, dc);

  // Rows of swatches, as many as fit in half the pane below the lines.
  const int text_height = kPaneLineCount * line;
  // The limit is half the pane's height, less the text lines and the gap, in whole rows and at
  // least one. For a 400-pixel pane with four 16-pixel lines: (200 - 64 - 6) / 18 = 7 rows.
  const int max_rows = std::max(1, (height / 2 - text_height - kGap) / row_height);
  struct Place {
    int x;
    int row;
  };
  std::vector<Place> places;
  int x = 0;
  int row = 0;
  for (const int swatch_width : swatch_widths) {
    // Swatches flow from left to right and wrap when the next one would pass the right edge; the
    // first swatch of a row never wraps, so a full-width one takes a row to itself.
    if (x > 0 && x + swatch_width > width) {
      x = 0;
      ++row;
    }
    places.push_back({x, row});
    x += swatch_width + kSwatchSpacing;
  }
  // When not all fit, the last row says how many are left out.
  const std::size_t total_blocks = design_.Blocks().size();
  const int rows_needed = places.empty() ? 0 : places.back().row + 1;
  // Everything fits only when every block has a control and the rows needed stay within max_rows;
  // blocks beyond kPaneMaxSwatches force the summary line even when the rows would fit.
  const bool all_fit = rows_needed <= max_rows && swatches_.size() == total_blocks;
  // Rows that stay empty take no room: the summary follows the last swatch.
  const int swatch_rows = all_fit ? rows_needed : std::min(rows_needed, std::max(0, max_rows - 1));
  // Swatches are shown in order up to the first dropped row: with 10 rows needed and max_rows 7,
  // the first 6 rows show and the seventh holds the summary.
  std::size_t visible = 0;
  while (visible < places.size() && places[visible].row < swatch_rows) ++visible;
  // The summary counts every block not shown, including those that never got a control.
  const bool summary = visible < total_blocks;
  const int rows = swatch_rows + (summary ? 1 : 0);

  // The band below the picture holds the text lines, plus the gap and the swatch rows only when
  // there are any.
  const int band = text_height + (rows > 0 ? kGap + rows * row_height : 0);
  // The picture takes whatever height is left: in the 400-pixel example with 7 rows, 400 - 16 - 6
  // - (64 + 6 + 126) = 182 pixels.
  int picture_height = height - 2 * kMargin - kGap - band;
  // Below kMinPictureSide in either direction, the picture is hidden and the text moves up to the
  // top margin.
  if (picture_height < kMinPictureSide || width < kMinPictureSide) picture_height = 0;
  // ShowPicture rebuilds the pixels only when the size has changed; the control is then
  // invalidated so that DrawPicture paints them.
  ShowPicture(width, picture_height);
  ::InvalidateRect(picture_, nullptr, FALSE);
  ::SetWindowPos(picture_, nullptr, kMargin, kMargin, width, picture_height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(picture_, picture_height > 0 ? SW_SHOWNA : SW_HIDE);

  const int text_top = picture_height > 0 ? kMargin + picture_height + kGap : kMargin;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    ::SetWindowPos(lines_[i], nullptr, kMargin, text_top + static_cast<int>(i) * line, width, line,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const int swatch_top = text_top + text_height + kGap;
  for (std::size_t i = 0; i < swatches_.size(); ++i) {
    // Hidden swatches keep their controls, so a larger pane shows them again in a later Layout.
    if (i < visible) {
      ::SetWindowPos(swatches_[i], nullptr, kMargin + places[i].x, swatch_top + places[i].row * row_height,
                     swatch_widths[i], row_height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
      ::ShowWindow(swatches_[i], SW_HIDE);
    }
  }
  if (more_ != nullptr || summary) {
    // The summary control is created the first time it is needed and after that only emptied and
    // hidden, so later layouts reuse it.
    if (more_ == nullptr) more_ = CreateChild(pane_, kPaneMoreId, SS_LEFT, L"");
    // If the summary control cannot be created, the summary is simply left out and the rest of the
    // layout stands.
    if (more_ != nullptr) {
      ::SendMessageW(more_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
      // The summary goes on the row right after the last visible swatch row; 2 blocks not shown
      // read "+ 2 more threads".
      const std::wstring text = summary ? L"+ " + Counted(static_cast<std::int64_t>(total_blocks - visible), L"more thread", L"more threads") : L"";
      ::SetWindowTextW(more_, text.c_str());
      ::SetWindowPos(more_, nullptr, kMargin, swatch_top + swatch_rows * row_height, width, row_height,
                     SWP_NOZORDER | SWP_NOACTIVATE | (summary ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
  }
  ::InvalidateRect(pane_, nullptr, TRUE);
}

// The design fitted into width x height, drawn by the engine's view over a
// transparent background and laid over the pane's; or, for a design that cannot be shown, its format's icon.
void TFenwixPreviewHandler::ShowPicture(int width, int height) {
  // If the size is unchanged and the pixels already exist, there is nothing to redraw; an empty
  // cache is always rebuilt.
  if (width == picture_width_ && height == picture_height_ && !picture_pixels_.empty()) return;
  picture_width_ = width;
  picture_height_ = height;
  picture_pixels_.clear();
  picture_origin_x_ = picture_origin_y_ = 0;
  // A zero size, which Layout gives for a hidden picture, leaves the cache empty, and DrawPicture
  // then paints only the background.
  if (width <= 0 || height <= 0) return;
  if (design_.Ok()) {
    ViewRequest request;
    // The view is asked for at most kMaxViewSide on each side, over the design's whole extent; the
    // returned image may be smaller, so its own size is kept and it is drawn from the control's
    // top left corner.
    request.width = std::min(width, kMaxViewSide);
    request.height = std::min(height, kMaxViewSide);
    request.region = design_.Extent();
    RgbaImage image;
    if (design_.DrawView(request, image)) {
      ViewToBgrx(image, background_, picture_pixels_);
      picture_drawn_width_ = image.width;
      picture_drawn_height_ = image.height;
      return;
    }
  }
  // Only the icon's own square is drawn, centred by DrawPicture: memory
  // follows the icon, not the pane (which may be thousands of pixels).
  const int side_x = std::min(width, kFailureIconSize);
  const int side_y = std::min(height, kFailureIconSize);
  Surface surface(side_x, side_y);
  // The icon is drawn over the pane's background colour, just as the view's picture is blended
  // over it.
  surface.FillRect(0, 0, side_x, side_y, background_);
  int icon = FormatIconNumber(std::filesystem::path(name_));
  // A name whose format has no icon (number 0) gets the generic one.
  if (icon == 0) icon = kGenericIconNumber;
  DrawBuiltInIcon(surface, icon, kFailureIconSize, CenteredIconOrigin(surface, kFailureIconSize, kFailureIconSize));
  SurfaceToBgrx(surface, picture_pixels_);
  picture_drawn_width_ = side_x;
  picture_drawn_height_ = side_y;
  // This centres the icon's square in the picture area: a 300 x 182 area with an icon side of 48
  // puts it at (126, 67).
  picture_origin_x_ = (width - side_x) / 2;
  picture_origin_y_ = (height - side_y) / 2;
}

// The picture control: the pixels drawn for its size, straight onto its DC.
void TFenwixPreviewHandler::DrawPicture(const DRAWITEMSTRUCT& item) {
  // The whole control is painted with the background first, so any part the pixels do not cover
  // matches the pane.
  if (background_brush_ == nullptr) background_brush_.reset(::CreateSolidBrush(background_));
  ::FillRect(item.hDC, &item.rcItem, background_brush_.get());
  if (picture_pixels_.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture_drawn_width_;
  info.bmiHeader.biHeight = -picture_drawn_height_;  // top-down
  info.bmiHeader.biPlanes = 1;
  // The bitmap uses 32 bits per pixel with BI_RGB, which ignores the fourth byte, matching the
  // BGRx buffers.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(item.hDC, picture_origin_x_, picture_origin_y_, static_cast<DWORD>(picture_drawn_width_),
                      static_cast<DWORD>(picture_drawn_height_), 0, 0, 0, static_cast<UINT>(picture_drawn_height_),
                      picture_pixels_.data(), &info, DIB_RGB_COLORS);
}

void TFenwixPreviewHandler::DrawSwatch(const DRAWITEMSTRUCT& item) {
  // The index counts from kPaneFirstSwatchId, in the order CreatePane made the swatches; an id
  // below it wraps to a huge unsigned index, and the check below rejects it along with any other
  // out-of-range id.
  const std::size_t index = item.CtlID - kPaneFirstSwatchId;
  const std::vector<ThreadBlock>& blocks = design_.Blocks();
  if (index >= blocks.size()) return;
  const HDC dc = item.hDC;
  const RECT area = item.rcItem;
  if (background_brush_ == nullptr) background_brush_.reset(::CreateSolidBrush(background_));
  ::FillRect(dc, &area, background_brush_.get());
  // The square's side is the row height less two, placed one pixel from the top: an 18-pixel row
  // gives a 16 x 16 square.
  const int side = area.bottom - area.top - 2;
  RECT square{area.left, area.top + 1, area.left + side, area.top + 1 + side};
  // The brushes for the thread's colour and the frame live only for this one draw.
  OwnedBrush fill(::CreateSolidBrush(blocks[index].color));
  OwnedBrush frame(::CreateSolidBrush(text_color_));
  if (fill != nullptr) ::FillRect(dc, &square, fill.get());
  if (frame != nullptr) ::FrameRect(dc, &square, frame.get());
  const std::wstring text = WindowText(item.hwndItem);
  // The text starts kSwatchTextGap after the square and is cut with an ellipsis at the control's
  // right edge.
  RECT text_area{square.right + kSwatchTextGap, area.top, area.right, area.bottom};
  const HGDIOBJ old_font = ::SelectObject(dc, Font());
  ::SetTextColor(dc, text_color_);
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(dc, old_font);
}

LRESULT CALLBACK TFenwixPreviewHandler::PaneProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* handler = reinterpret_cast<TFenwixPreviewHandler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive after WM_NCDESTROY has cleared the pointer go to the default procedure.
  if (handler == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return handler->HandleMessage(window, message, wparam, lparam);
}

LRESULT TFenwixPreviewHandler::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The original procedure is copied first because WM_NCDESTROY restores the window's procedure
  // from it and the final call still needs it.
  const WNDPROC original = static_proc_;
  try {
    switch (message) {
      case WM_ERASEBKGND: {
        RECT client{};
        ::GetClientRect(window, &client);
        if (background_brush_ == nullptr) background_brush_.reset(::CreateSolidBrush(background_));
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_brush_.get());
        // A nonzero result tells the system that the background has been erased.
        return 1;
      }
      case WM_PAINT: {
        // The pane has nothing of its own to paint; validating the region stops WM_PAINT from
        // repeating, and the children paint themselves.
        PAINTSTRUCT paint{};
        ::BeginPaint(window, &paint);
        ::EndPaint(window, &paint);
        return 0;
      }
      case WM_CTLCOLORSTATIC: {
        const auto dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, text_color_);
        ::SetBkColor(dc, background_);
        if (background_brush_ == nullptr) background_brush_.reset(::CreateSolidBrush(background_));
        // The returned brush paints the static children's background, and the handler keeps
        // ownership of it.
        return reinterpret_cast<LRESULT>(background_brush_.get());
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item != nullptr && item->CtlType == ODT_STATIC) {
          // Only the picture and the swatches are owner-drawn, so any other id here is a swatch.
          if (item->CtlID == kPanePictureId) {
            DrawPicture(*item);
          } else {
            DrawSwatch(*item);
          }
        }
        return TRUE;
      }
      case WM_SIZE:
        Layout();
        return 0;
      case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // The host may destroy its window, and ours with it, before SetWindow
        // gives another: DoPreview then makes a new pane there.
        if (window == pane_) ForgetPane();
        break;
      default:
        break;
    }
  } catch (...) {
    // Nothing may reach the host's message loop; the pane just stays as it was.
    return 0;
  }
  // Every message not returned above, WM_NCDESTROY included, also reaches the static control's own
  // procedure.
  return ::CallWindowProcW(original, window, message, wparam, lparam);
}

}  // namespace fenwix::shell
