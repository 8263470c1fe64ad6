/*
 * Runs the Win32 main window of the design viewer. It builds the view, the facts table, the thread
 * list, the player's buttons and slider, and the status texts, then lays them out at the window's
 * DPI and routes messages through MainProc and ViewProc to OnMain and OnView. A design comes from
 * folder_ into Show, which resets the player state and calls ViewChanged. ViewChanged drops the
 * cached frame, so the next WM_PAINT calls RenderFrame, which either draws at once, uses the
 * stitch player, or submits a job to worker_ whose result TakeFrame collects on kFrameMessage.
 * Painting turns the RGBA frame into a DIB section, which PaintStale also stretches into place
 * while a newer frame is pending. The flags frame_valid_, frame_failed_ and frame_requested_,
 * together with position_, chosen_block_, chosen_whole_ and playing_, are the state each command
 * changes before it repaints.
 */
#include "viewer/window_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "preview/menutext.h"
#include "render/formaticon.h"
#include "viewer/commands_win32.h"
#include "viewer/counts_win32.h"
#include "viewer/facts.h"
#include "viewer/output_win32.h"
#include "viewer/placement.h"
#include "viewer/resource.h"
#include "viewer/settings_win32.h"

namespace fenwix::viewer {

namespace fs = std::filesystem;

namespace {

// Layout, in pixels at 96 dots per inch.
constexpr int kPanelWidth = 300;
constexpr int kBarHeight = 36;
constexpr int kSliderHeight = 30;
constexpr int kGap = 6;
constexpr int kFactsHeight = 190;
// The value column never gets narrower than this, even when the labels take most of the facts
// table's width.
constexpr int kFactsMinValueWidth = 60;
constexpr int kRowHeight = 22;
constexpr int kButtonWidth = 40;
constexpr int kWideButtonWidth = 76;
// The zoom text sits at the right end of the status line; the pointer text takes what is left of
// that row.
constexpr int kZoomTextWidth = 160;
constexpr int kStatusHeight = 22;
// One click on a scroll bar's arrow moves the view this many pixels, scaled by Scaled like every
// layout figure.
constexpr int kLineStep = 20;
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// The side of the format icon PaintFailure draws for a design that cannot be shown.
constexpr int kFailureIconSize = 64;
// From this many stitches a view is drawn off the window's thread: such a
// design takes long enough to draw that the window would stop answering.
constexpr std::int64_t kBackgroundStitches = 100'000;

// The stitch player plays a whole design in about ten seconds.
constexpr UINT_PTR kPlayTimer = 1;
// The timer only wakes OnTimer; where the player stands comes from clock_ and the tick count, so a
// late or missed tick does not slow the playback.
constexpr UINT kPlayTickMs = 30;

// Print draws with this background when the chosen background is transparent, so paper stands in
// for the checkerboard.
constexpr RgbaColor kOpaqueWhite{255, 255, 255, 255};
// The background's menu items follow BackgroundKind's order.
static_assert(ID_VIEW_BACKGROUND_COLOR - ID_VIEW_BACKGROUND_TRANSPARENT == static_cast<int>(BackgroundKind::kColor));

// Child IDs are passed as HMENU values. WM_DRAWITEM checks kThreadsId, and button i gets
// kFirstButtonId + i, so WM_COMMAND can map a click back to kButtons.
enum ChildId : int {
  kViewId = 10,
  kFactsId,
  kThreadsId,
  kSliderId,
  kPositionTextId,
  kZoomTextId,
  kPointerTextId,
  kFirstButtonId = 20,
};

// The label, the command OnCommand receives when the button is clicked, and whether Layout gives
// it kWideButtonWidth instead of kButtonWidth.
struct ButtonSpec {
  const wchar_t* text;
  int command;
  bool wide;
};
// The design buttons and the stitch player's, left to right.
constexpr ButtonSpec kButtons[] = {
    {L"< Design", ID_GO_PREVIOUS, true},   {L"Design >", ID_GO_NEXT, true}, {L"|<", ID_PLAY_BLOCK_BACK, false},
    {L"<", ID_PLAY_STITCH_BACK, false},   {L"Play", ID_PLAY_TOGGLE, true}, {L">", ID_PLAY_STITCH_FORWARD, false},
    {L">|", ID_PLAY_BLOCK_FORWARD, false},
};
// The indices below depend on this order. UpdatePlayer enables buttons_[0] and buttons_[1] by the
// folder's neighbours, and kPlayButton is the fifth entry.
static_assert(std::size(kButtons) == 7);
// The index of "Play" in kButtons, whose label UpdatePlayer switches to "Pause" while playing_ is
// set.
constexpr int kPlayButton = 4;

// Returns the pointer MainProc or ViewProc stored at WM_NCCREATE. It is null before that, and for
// the main window after the destructor clears it, so the procedures fall back to DefWindowProcW.
ViewerWindow* FromWindow(HWND window) {
  return reinterpret_cast<ViewerWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The open dialog's filter: all designs, each format, everything.
std::wstring OpenFilter() {
  // `all` collects every pattern joined by ';', and `each` collects one "name (pattern)" and
  // pattern pair per format. For formats with extensions abc and xyz, `all` becomes "*.abc;*.xyz".
  std::wstring all;
  std::wstring each;
  for (const DesignFormat& format : DesignFormatTable) {
    // A format that cannot be previewed appears in neither list.
    if (!format.Previewable()) continue;
    const std::wstring pattern = L"*." + std::wstring(format.extension.begin(), format.extension.end());
    all += (all.empty() ? L"" : L";") + pattern;
    each += std::wstring(format.name.begin(), format.name.end()) + L" (" + pattern + L")" + L'\0' + pattern + L'\0';
  }
  std::wstring filter = L"All designs";
  // The filter is a run of description and pattern strings, each ended by '\0'. std::wstring keeps
  // the embedded nulls, and the terminator c_str adds after the final '\0' makes the double null
  // that ends the list.
  filter += L'\0' + all + L'\0' + each + L"All files (*.*)" + L'\0' + L"*.*" + L'\0';
  return filter;
}

// Copies straight-alpha RGBA over the checkerboard of transparency (squares
// of `cell` pixels) into a 32-bit top-down DIB's rows. An opaque background
// hides the checkerboard.
void CopyToDib(const RgbaImage& image, int cell, std::uint8_t* bits) {
  // p walks the RGBA source and bits walks the DIB, four bytes per pixel each. 32-bit rows need no
  // padding, so both advance in step across rows.
  const std::uint8_t* p = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x, p += 4, bits += 4) {
      // a is the source alpha. under is the checkerboard's shade at this pixel, with squares of
      // `cell` pixels.
      const unsigned a = p[3];
      const unsigned under = CheckerShade(x, y, cell);
      // This blends straight alpha with rounding. For c = 200, a = 128 and under = 255, the result
      // is (25600 + 32385 + 127) / 255 = 227. An alpha of 255 gives c exactly, and an alpha of 0
      // gives the checker shade.
      const auto over = [a, under](unsigned c) { return static_cast<std::uint8_t>((c * a + under * (255u - a) + 127u) / 255u); };
      // A DIB stores blue, green, red, so the channels are swapped from RGBA. Alpha is written as
      // opaque because the pixel is already composited.
      bits[0] = over(p[2]);
      bits[1] = over(p[1]);
      bits[2] = over(p[0]);
      bits[3] = 255;
    }
  }
}

// Goes into the size dialog as the proposed size and comes back holding the accepted size; it is
// only written when the user confirms with OK.
struct PictureSize {
  int width;
  int height;
};

INT_PTR CALLBACK PictureSizeProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // DWLP_USER is empty until WM_INITDIALOG stores lparam there. Only WM_INITDIALOG and the OK
  // branch dereference size, and OK can only come after the dialog is initialised.
  auto* size = reinterpret_cast<PictureSize*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      size = reinterpret_cast<PictureSize*>(lparam);
      ::SetDlgItemInt(dialog, IDC_PICTURE_WIDTH, static_cast<UINT>(size->width), FALSE);
      ::SetDlgItemInt(dialog, IDC_PICTURE_HEIGHT, static_cast<UINT>(size->height), FALSE);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        BOOL width_ok = FALSE;
        BOOL height_ok = FALSE;
        const UINT width = ::GetDlgItemInt(dialog, IDC_PICTURE_WIDTH, &width_ok, FALSE);
        const UINT height = ::GetDlgItemInt(dialog, IDC_PICTURE_HEIGHT, &height_ok, FALSE);
        // A value that is not a number, is zero, or is larger than kMaxViewSide keeps the dialog
        // open: the function returns TRUE without calling EndDialog, so the user can correct it.
        if (!width_ok || !height_ok || width < 1 || height < 1 || width > kMaxViewSide || height > kMaxViewSide) {
          ::MessageBoxW(dialog, L"Width and height are 1 to 4096 pixels.", L"Picture size", MB_ICONWARNING);
          return TRUE;
        }
        // Written only here, so a cancelled dialog leaves the caller's PictureSize as it was.
        size->width = static_cast<int>(width);
        size->height = static_cast<int>(height);
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  // FALSE leaves every other message to the dialog manager.
  return FALSE;
}

// Maps a key message to ControlKey for the shared key rules. GetKeyState returns a negative value
// while Ctrl is down, so Ctrl+C and Ctrl+Insert both count as copy and Ctrl+A as select all. Plain
// C or A counts as kOther.
ControlKey KeyOf(const MSG& message) {
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  switch (message.wParam) {
    case VK_LEFT: return ControlKey::kLeft;
    case VK_RIGHT: return ControlKey::kRight;
    case VK_UP: return ControlKey::kUp;
    case VK_DOWN: return ControlKey::kDown;
    case VK_HOME: return ControlKey::kHome;
    case VK_END: return ControlKey::kEnd;
    case VK_PRIOR: return ControlKey::kPageUp;
    case VK_NEXT: return ControlKey::kPageDown;
    case 'C': return control ? ControlKey::kCopy : ControlKey::kOther;
    case VK_INSERT: return control ? ControlKey::kCopy : ControlKey::kOther;
    case 'A': return control ? ControlKey::kSelectAll : ControlKey::kOther;
    default: return ControlKey::kOther;
  }
}

}  // namespace

// Only key-down messages can be taken by a control. The answer comes from viewer::ControlTakesKey,
// given which kind of control has the focus, the key, and whether any facts row is selected.
bool ViewerWindow::ControlTakesKey(const MSG& message) const {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  FocusedControl focused = FocusedControl::kOther;
  bool selected = false;
  // The facts table counts as text. Whether it has a selection decides whether a copy key belongs
  // to it.
  if (message.hwnd == facts_) {
    focused = FocusedControl::kText;
    selected = ListView_GetSelectedCount(facts_) > 0;
  } else if (message.hwnd == threads_) {
    focused = FocusedControl::kList;
  } else if (message.hwnd == view_ || message.hwnd == window_) {
    focused = FocusedControl::kView;
  }
  return viewer::ControlTakesKey(focused, KeyOf(message), selected);
}

// The accelerator table is created once here and destroyed in the destructor. The look comes from
// the saved settings.
ViewerWindow::ViewerWindow(HINSTANCE instance, bool metric)
    : instance_(instance),
      metric_(metric),
      accelerators_(CreateCommandKeys()),
      look_(ReadViewerLook()) {}

// Clearing GWLP_USERDATA first means the messages DestroyWindow sends to the main window find no
// object in FromWindow and go to DefWindowProcW.
ViewerWindow::~ViewerWindow() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
}

// Registers both classes, which must succeed before Create. The view has no background brush and
// erases nothing: WM_ERASEBKGND returns 1 and PaintView covers the client area. CS_HREDRAW and
// CS_VREDRAW repaint all of it after a resize.
bool ViewerWindow::RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = MainProc;
  main.hInstance = instance;
  main.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_VIEWER));
  main.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  main.lpszClassName = kMainClass;
  WNDCLASSEXW view{};
  view.cbSize = sizeof view;
  view.style = CS_HREDRAW | CS_VREDRAW;
  view.lpfnWndProc = ViewProc;
  view.hInstance = instance;
  view.hCursor = ::LoadCursorW(nullptr, IDC_HAND);
  view.lpszClassName = kViewClass;
  return ::RegisterClassExW(&main) != 0 && ::RegisterClassExW(&view) != 0;
}

// Passes this as the creation parameter; MainProc keeps it at WM_NCCREATE, and WM_CREATE builds
// the children inside CreateWindowExW. The window then gets its default client size at the
// monitor's DPI, inside the work area.
bool ViewerWindow::Create(int show) {
  window_ = ::CreateWindowExW(WS_EX_ACCEPTFILES, kMainClass, Wide(kProgramName).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, CreateCommandMenu(), instance_, this);
  if (window_ == nullptr) return false;
  // The first size at the monitor's scale.
  dpi_ = ::GetDpiForWindow(window_);
  // The wanted client area at this DPI. AdjustWindowRectExForDpi adds the frame and the menu
  // (TRUE) to it; at 144 DPI the 1000 by 700 client area becomes 1500 by 1050 before the frame is
  // added.
  RECT area{0, 0, Scaled(kDefaultWidth), Scaled(kDefaultHeight)};
  ::AdjustWindowRectExForDpi(&area, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_ACCEPTFILES, dpi_);
  RECT placed{};
  ::GetWindowRect(window_, &placed);
  // Keeps the position CW_USEDEFAULT gave and applies the new outer size. PlaceInWorkArea may then
  // adjust the box to the nearest monitor's work area.
  ScreenBox box{placed.left, placed.top, placed.left + area.right - area.left, placed.top + area.bottom - area.top};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    box = PlaceInWorkArea(box, {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom});
  }
  ::SetWindowPos(window_, nullptr, box.left, box.top, box.Width(), box.Height(), SWP_NOZORDER);
  // Fonts come before Layout, because Layout's SizeFactsColumns sizes the label column to text
  // drawn in that font.
  UpdateFonts();
  Layout();
  UpdateLookMenu();
  ::ShowWindow(window_, show);
  ::UpdateWindow(window_);
  ::SetFocus(view_);
  // Focus was given to view_ just before, so keys go to the view from the start.
  return true;
}

// MulDiv rounds the result; for example, 300 pixels at 120 DPI gives 375.
int ViewerWindow::Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI); }

// Every child starts at 1 by 1 pixels and gets its place from Layout. Only the view receives this
// as its creation parameter, which ViewProc needs in order to attach it.
void ViewerWindow::CreateChildren() {
  view_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
                            0, 0, 1, 1, window_, reinterpret_cast<HMENU>(kViewId), instance_, this);
  // The facts: a table of labels and values, whose rows can be selected and copied.
  facts_ = ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                             0, 0, 1, 1, window_, reinterpret_cast<HMENU>(kFactsId), instance_, nullptr);
  // Full-row selection lets a fact's label and value be selected and copied as one line.
  ListView_SetExtendedListViewStyle(facts_, LVS_EX_FULLROWSELECT);
  // Two columns without headers, label and value. Their widths come from SizeFactsColumns.
  for (int column = 0; column < 2; ++column) {
    LVCOLUMNW spec{};
    spec.mask = LVCF_SUBITEM;
    spec.iSubItem = column;
    ListView_InsertColumn(facts_, column, &spec);
  }
  // The facts table takes the panel's face colour, so it reads as part of the panel.
  ListView_SetBkColor(facts_, ::GetSysColor(COLOR_BTNFACE));
  ListView_SetTextBkColor(facts_, ::GetSysColor(COLOR_BTNFACE));
  // An owner-drawn list with fixed rows. Each item holds only a block index, and DrawThreadRow
  // paints it. LBS_NOINTEGRALHEIGHT lets Layout give the list any height, and LBS_NOTIFY makes it
  // send notifications.
  threads_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT |
                                   LBS_NOTIFY,
                               0, 0, 1, 1, window_, reinterpret_cast<HMENU>(kThreadsId), instance_, nullptr);
  // Button i gets the ID kFirstButtonId + i, which is how OnMain's WM_COMMAND finds its kButtons
  // entry.
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    buttons_[i] = ::CreateWindowExW(0, L"BUTTON", kButtons[i].text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 1,
                                    1, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + i)),
                                    instance_, nullptr);
  }
  slider_ = ::CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, 0, 0, 1, 1,
                              window_, reinterpret_cast<HMENU>(kSliderId), instance_, nullptr);
  position_text_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0, 0, 1, 1,
                                     window_, reinterpret_cast<HMENU>(kPositionTextId), instance_, nullptr);
  zoom_text_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE, 0, 0, 1, 1,
                                 window_, reinterpret_cast<HMENU>(kZoomTextId), instance_, nullptr);
  pointer_text_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0, 0, 1, 1,
                                    window_, reinterpret_cast<HMENU>(kPointerTextId), instance_, nullptr);
}

// Creates the message font for dpi_; if SystemParametersInfoForDpi fails, the previous font stays.
// The thread rows are resized here because WM_MEASUREITEM only sets their height when the list is
// created.
void ViewerWindow::UpdateFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    font_.Reset(::CreateFontIndirectW(&metrics.lfMessageFont));
  }
  for (HWND child : {facts_, threads_, slider_, position_text_, zoom_text_, pointer_text_}) {
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  }
  for (HWND button : buttons_) ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
  ::SendMessageW(threads_, LB_SETITEMHEIGHT, 0, Scaled(kRowHeight));
}

// Places the children from the client area. For a client area 1000 wide at 96 DPI, the panel is
// min(300, 500) = 300 and the view 700 wide. The status line takes the last 22 pixels of height.
void ViewerWindow::Layout() {
  RECT client{};
  ::GetClientRect(window_, &client);
  const int width = client.right;
  // The status line takes the bottom row across the window.
  const int status = Scaled(kStatusHeight);
  // At least 1, so a tiny window gives no negative sizes; place also clamps each width and height
  // to 1.
  const int height = std::max<int>(client.bottom - status, 1);
  // The panel takes at most half of the window's width.
  const int panel = std::min(Scaled(kPanelWidth), width / 2);
  const int slider_height = Scaled(kSliderHeight);
  const int bar = Scaled(kBarHeight);
  const int gap = Scaled(kGap);
  const int view_width = std::max(width - panel, 1);
  // Room for one position per child placed below: the view, the slider, the facts table, the
  // thread list, seven buttons and three texts, 14 in all.
  HDWP positions = ::BeginDeferWindowPos(14);
  const auto place = [&](HWND child, int x, int y, int w, int h) {
    positions = ::DeferWindowPos(positions, child, nullptr, x, y, std::max(w, 1), std::max(h, 1),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The view, the player's slider under it across its width, then a row
  // of buttons and the player's figures; under all, the status line: the
  // pointer's position and the zoom.
  place(view_, 0, 0, view_width, height - bar - slider_height);
  // The slider is inset by a gap on each side and starts half a gap below the view.
  place(slider_, gap, height - bar - slider_height + gap / 2, view_width - 2 * gap, slider_height - gap / 2);
  // The facts table takes at most half the height. The thread list fills the rest of the panel
  // below it, with a gap between and around them.
  const int facts_height = std::min(Scaled(kFactsHeight), height / 2);
  place(facts_, view_width + gap, gap, panel - 2 * gap, facts_height);
  place(threads_, view_width + gap, 2 * gap + facts_height, panel - 2 * gap, height - 3 * gap - facts_height);
  int x = gap;
  const int button_y = height - bar + gap / 2;
  const int button_height = bar - gap;
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    const int w = Scaled(kButtons[i].wide ? kWideButtonWidth : kButtonWidth);
    place(buttons_[i], x, button_y, w, button_height);
    // After the second button, "Design >", a gap three times as wide separates design browsing
    // from the player's buttons; the other buttons are half a gap apart.
    x += w + (i == 1 ? 3 * gap : gap / 2);
  }
  const int zoom_width = Scaled(kZoomTextWidth);
  // The player's figures fill the rest of the button row to the right of the last button.
  place(position_text_, x + gap, button_y, view_width - x - 2 * gap, button_height);
  place(pointer_text_, gap, height, width - 3 * gap - zoom_width, status);
  place(zoom_text_, width - zoom_width - gap, height, zoom_width, status);
  ::EndDeferWindowPos(positions);
  // The facts table's width may have changed, so its columns are sized again.
  SizeFactsColumns();
}

// folder_ must know the design before Show, because the facts, the title and a failure's icon are
// all taken from folder_.Current().
void ViewerWindow::Open(const fs::path& design) {
  folder_.Open(design);
  // A folder opens its first design.
  Show(LoadedDesign::FromFile(folder_.Current()));
}

// With no design in that direction, only the beep, the title and the player's buttons change. The
// buttons are refreshed because Previous and Next are read from the folder as it is now.
void ViewerWindow::Browse(bool next) {
  // The folder as it is now: designs come and go while the viewer is open.
  const auto target = folder_.Step(next);
  if (!target) {
    UpdateTitle();
    UpdatePlayer();
    ::MessageBeep(MB_OK);
    return;
  }
  Show(LoadedDesign::FromFile(*target));
}

// Cancelling first keeps a frame drawn for the old design from being taken; TakeFrame also checks
// the generation. A design that fails to load keeps the previous viewport. position_ set to the
// stitch count shows the whole design. Clearing dib_current_design_ stops PaintStale from
// stretching the old design's picture over the new one.
void ViewerWindow::Show(LoadedDesign design) {
  // What the worker draws is for the design shown before.
  worker_.Cancel();
  design_ = std::move(design);
  if (design_.Ok()) viewport_.SetDesign(design_.Extent());
  position_ = design_.StitchCount();
  chosen_block_ = 0;
  chosen_whole_ = false;
  dib_current_design_ = false;
  playing_ = false;
  ::KillTimer(window_, kPlayTimer);
  ShowFacts();
  UpdateTitle();
  ViewChanged();
}

// Rows count from 0 and blocks from 1 in chosen_block_, where 0 means no block is chosen. With
// blocks of 100, 50 and 200 stitches, row 2 gives start 150 and chosen_block_ 3. chosen_whole_
// makes DrawnUpto show the block complete while position_ waits at its start.
void ViewerWindow::ChooseBlock(int row) {
  const auto& blocks = design_.Blocks();
  // Rows outside the list, such as -1, are ignored.
  if (row < 0 || static_cast<std::size_t>(row) >= blocks.size()) return;
  std::int64_t start = 0;
  for (int i = 0; i < row; ++i) start += blocks[static_cast<std::size_t>(i)].stitches;
  playing_ = false;
  ::KillTimer(window_, kPlayTimer);
  chosen_block_ = row + 1;
  chosen_whole_ = true;
  position_ = start;
  ViewChanged();
}

// Fills both panel lists with redraw switched off, then repaints each once. facts_shown_ keeps the
// facts so CopyFacts can copy the rows that are shown.
void ViewerWindow::ShowFacts() {
  facts_shown_ = DesignFacts(folder_.Current(), design_, metric_);
  ::SendMessageW(facts_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(facts_);
  for (std::size_t i = 0; i < facts_shown_.size(); ++i) {
    // The wide strings live until the end of the loop body, so pszText points at valid text while
    // the list view takes it.
    std::wstring label = Wide(facts_shown_[i].label);
    std::wstring value = Wide(facts_shown_[i].value);
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.iItem = static_cast<int>(i);
    row.pszText = label.data();
    ListView_InsertItem(facts_, &row);
    ListView_SetItemText(facts_, static_cast<int>(i), 1, value.data());
  }
  SizeFactsColumns();
  ::SendMessageW(facts_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(facts_, nullptr, TRUE);
  ::SendMessageW(threads_, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(threads_, LB_RESETCONTENT, 0, 0);
  const auto& blocks = design_.Blocks();
  ::SendMessageW(threads_, LB_INITSTORAGE, blocks.size(), 0);
  // The list has no strings: each item stores only its block index, and DrawThreadRow looks the
  // block up by row. LB_INITSTORAGE reserves room for all items first.
  for (std::size_t i = 0; i < blocks.size(); ++i) ::SendMessageW(threads_, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
  ::SendMessageW(threads_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(threads_, nullptr, TRUE);
}

// With the facts table's client area 276 wide and labels 120 wide, values get 156. If the labels
// took 250, values would still get kFactsMinValueWidth, scaled.
void ViewerWindow::SizeFactsColumns() {
  // The labels as wide as the widest, the values the rest: one aligned column each.
  ListView_SetColumnWidth(facts_, 0, LVSCW_AUTOSIZE);
  RECT area{};
  ::GetClientRect(facts_, &area);
  const int label_width = ListView_GetColumnWidth(facts_, 0);
  ListView_SetColumnWidth(facts_, 1, std::max<int>(area.right - label_width, Scaled(kFactsMinValueWidth)));
}

// ListView_GetNextItem, starting from -1, visits the selected rows in order, and each becomes one
// CRLF-ended line. A beep signals that nothing is selected or that the clipboard could not be
// written.
void ViewerWindow::CopyFacts() {
  std::string text;
  for (int row = -1; (row = ListView_GetNextItem(facts_, row, LVNI_SELECTED)) >= 0;) {
    if (static_cast<std::size_t>(row) >= facts_shown_.size()) break;
    text += FactLine(facts_shown_[static_cast<std::size_t>(row)]) + "\r\n";
  }
  if (text.empty() || !CopyText(window_, Wide(text))) ::MessageBeep(MB_ICONWARNING);
}

// The title shows the current design and its place among the folder's count of designs.
void ViewerWindow::UpdateTitle() {
  ::SetWindowTextW(window_, Wide(WindowTitle(folder_.Current(), folder_.Place(), folder_.Count())).c_str());
}

// Everything that follows a change of design, zoom, scroll or size: the
// drawn frame and the player's picture are for another view now.
void ViewerWindow::ViewChanged() {
  frame_valid_ = false;
  frame_failed_ = false;
  // Clearing the request flag lets RenderFrame submit a job for the new view. A result still
  // coming for the old view then fails TakeFrame's check and is dropped.
  frame_requested_ = false;
  // The player's picture was drawn for the old region and size. RenderFrame builds a new player
  // when it is needed.
  player_.reset();
  UpdateScrollBars();
  UpdateZoomText();
  UpdatePlayer();
  ::InvalidateRect(view_, nullptr, FALSE);
}

// nMax is the zoomed side minus one, because the range includes both ends. For a design 2000
// pixels wide in a window 700 wide, nMax is 1999, the page is 700 and positions run from 0 to
// 1300. Without a design, a range of 0 with a page of 1 leaves both bars disabled.
void ViewerWindow::UpdateScrollBars() {
  const bool shown = design_.Ok();
  const ScrollRange ranges[2] = {viewport_.Horizontal(), viewport_.Vertical()};
  const int bars[2] = {SB_HORZ, SB_VERT};
  for (int i = 0; i < 2; ++i) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // Always shown, disabled when all is visible: the view's size never
    // changes with the zoom.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = shown ? ranges[i].maximum - 1 : 0;
    info.nPage = shown ? static_cast<UINT>(ranges[i].page) : 1;
    info.nPos = shown ? ranges[i].position : 0;
    ::SetScrollInfo(view_, bars[i], &info, TRUE);
  }
}

// The zoom as a share of real size (100%: 1 mm on screen is 1 mm).
void ViewerWindow::UpdateZoomText() {
  std::wstring text;
  if (design_.Ok()) {
    // Uses the monitor's raw DPI rather than dpi_, so 100% is the design's physical size. For
    // example, 3.78 pixels per mm on a 96 DPI monitor gives 3.78 × 25.4 / 96 × 100 ≈ 100%.
    const long percent = std::lround(viewport_.PixelsPerMm() * kMmPerInch / RawDpi() * 100);
    // Shown while a worker frame is pending; RequestFrame and TakeFrame update this text.
    if (frame_requested_) text = L"Drawing... ";
    if (viewport_.Fitted()) text += L"Fit ";
    text += std::to_wstring(percent) + L"%";
  }
  ::SetWindowTextW(zoom_text_, text.c_str());
}

// Only the horizontal figure is used. When the call fails or reports 0, the DPI the window is
// scaled by takes its place.
UINT ViewerWindow::RawDpi() const {
  // The monitor's own pixels per inch where it reports them.
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  const HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
  if (FAILED(::GetDpiForMonitor(monitor, MDT_RAW_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) dpi_x = dpi_;
  return dpi_x;
}

// Asks for one WM_MOUSELEAVE each time the pointer enters the view. OnView clears tracking_leave_
// and the text when it arrives. The pixel's centre (x + 0.5) is converted, and shown relative to
// the extent's top left corner.
void ViewerWindow::ShowPointer(int x, int y) {
  if (!design_.Ok()) {
    ::SetWindowTextW(pointer_text_, L"");
    return;
  }
  if (!tracking_leave_) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, view_, 0};
    tracking_leave_ = ::TrackMouseEvent(&track) != FALSE;
  }
  const ViewRegion extent = design_.Extent();
  const std::string text = PointerText(viewport_.DesignX(x + 0.5) - extent.left, viewport_.DesignY(y + 0.5) - extent.top, metric_);
  ::SetWindowTextW(pointer_text_, Wide(text).c_str());
}

// Brings the slider, the figures, the buttons and the selected thread row into line with position_
// and the design.
void ViewerWindow::UpdatePlayer() {
  const std::int64_t count = design_.StitchCount();
  ::SendMessageW(slider_, TBM_SETRANGEMIN, FALSE, 0);
  ::SendMessageW(slider_, TBM_SETRANGEMAX, FALSE, static_cast<LPARAM>(std::min<std::int64_t>(count, INT32_MAX)));
  ::SendMessageW(slider_, TBM_SETPAGESIZE, 0, static_cast<LPARAM>(std::max<std::int64_t>(count / 20, 1)));
  ::SendMessageW(slider_, TBM_SETPOS, TRUE, static_cast<LPARAM>(position_));
  const std::wstring text =
      design_.Ok() ? std::to_wstring(position_) + L" of " + std::to_wstring(count) + L" stitches" : L"";
  ::SetWindowTextW(position_text_, text.c_str());
  ::SetWindowTextW(buttons_[kPlayButton], playing_ ? L"Pause" : L"Play");
  // All buttons follow the design first, then the two browsing buttons follow the folder alone.
  // This lets the user browse away from a design that failed to load.
  for (HWND control : buttons_) ::EnableWindow(control, design_.Ok());
  ::EnableWindow(buttons_[0], folder_.Previous().has_value());
  ::EnableWindow(buttons_[1], folder_.Next().has_value());
  ::EnableWindow(slider_, design_.Ok());
  // The block being sewn is the selected row.
  std::int64_t sewn = 0;
  int row = -1;
  const auto& blocks = design_.Blocks();
  // Finds the first block whose running total passes position_. With blocks of 100 and 50
  // stitches, position 120 selects row 1. At the end of the design the loop does not run and row
  // -1 clears the selection.
  for (std::size_t i = 0; i < blocks.size() && position_ < count; ++i) {
    sewn += blocks[i].stitches;
    if (position_ < sewn) {
      row = static_cast<int>(i);
      break;
    }
  }
  ::SendMessageW(threads_, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// The background worker and the tiled paths pass 0 by 0, because the tiles supply the size. The
// player and saved pictures pass the size they draw at.
ViewRequest ViewerWindow::CurrentRequest(int width, int height) const {
  ViewRequest request;
  request.width = width;
  request.height = height;
  request.region = viewport_.Region();
  // Transparent shows over a checkerboard here, and a picture saved or
  // copied keeps it.
  request.background = RequestBackground(look_);
  request.look = look_.look;
  request.upto = DrawnUpto();
  request.only_block = chosen_block_;
  return request;
}

// While a block is chosen whole, all stitches up to the end are drawn and only_block limits
// drawing to that block; otherwise the player's position decides.
std::int64_t ViewerWindow::DrawnUpto() const { return chosen_whole_ ? design_.StitchCount() : position_; }

// A design with at least kBackgroundStitches stitches is drawn by worker_ rather than inside
// WM_PAINT.
bool ViewerWindow::DrawsInBackground() const { return design_.StitchCount() >= kBackgroundStitches; }

// Only one job is outstanding at a time. The lambda runs on another thread, so it captures
// everything by value. requested_region_ remembers the region the job draws, so the frame is
// placed by what it shows even after the view moves.
void ViewerWindow::RequestFrame() {
  if (frame_requested_) return;
  frame_requested_ = true;
  requested_region_ = viewport_.Region();
  // The job owns copies of all it reads: the design (its stitches shared),
  // the tiles and the request.
  requested_generation_ = worker_.Submit(
      [design = design_, tiles = viewport_.Tiles(), base = CurrentRequest(0, 0), width = viewport_.Width(),
       height = viewport_.Height()](RgbaImage& out) { return DrawViewInTiles(design, tiles, base, width, height, out); });
  // The zoom text now shows that drawing is in progress.
  UpdateZoomText();
}

void ViewerWindow::TakeFrame() {
  std::optional<RenderWorker::Frame> frame = worker_.Take();
  // Drops frames from older jobs, and any frame that arrives after ViewChanged or SeekPlayer has
  // cleared frame_requested_.
  if (!frame || frame->generation != requested_generation_ || !frame_requested_) return;
  frame_ = std::move(frame->image);
  frame_valid_ = frame->ok;
  // A failed job sets frame_failed_ so that RenderFrame shows the failure instead of submitting
  // the same job again.
  frame_failed_ = !frame->ok;
  frame_region_ = requested_region_;
  frame_requested_ = false;
  UpdateZoomText();
  ::InvalidateRect(view_, nullptr, FALSE);
}

// Returns the state the paint should show. The cached frame and a past failure are checked first.
// A whole picture is drawn when the window needs tiles or Playing() is false, by worker_ for a
// large design and at once otherwise. Otherwise the stitch player provides the picture.
ViewerWindow::FrameState ViewerWindow::RenderFrame() {
  if (frame_valid_) return FrameState::kReady;
  if (frame_failed_) return FrameState::kFailed;
  // The window needs tiles when either side is larger than kMaxViewSide.
  const bool tiles = viewport_.Width() > kMaxViewSide || viewport_.Height() > kMaxViewSide;
  if (tiles || !Playing()) {
    // A whole picture; beyond what the engine draws at once in tiles, also
    // while playing (the player draws one picture of at most that size).
    player_.reset();
    if (DrawsInBackground()) {
      RequestFrame();
      return FrameState::kPending;
    }
    frame_valid_ = DrawViewInTiles(design_, viewport_.Tiles(), CurrentRequest(0, 0), viewport_.Width(),
                                   viewport_.Height(), frame_);
    frame_region_ = viewport_.Region();
    return frame_valid_ ? FrameState::kReady : FrameState::kFailed;
  }
  // The player is built once per view at the window's size, because ViewChanged resets it. A
  // player that is not valid counts as a failure to draw.
  if (!player_) {
    player_.emplace(design_.Player(CurrentRequest(viewport_.Width(), viewport_.Height())));
    if (!player_->Valid()) {
      player_.reset();
      return FrameState::kFailed;
    }
  }
  player_->SeekTo(DrawnUpto());
  // The changed rectangle is discarded, because the whole image is painted next.
  player_->TakeChanged();
  frame_region_ = viewport_.Region();
  frame_valid_ = true;
  return FrameState::kReady;
}

// Fills the view, then stretches the last picture of this design to where its region lies in the
// current view. If 0 to 1000 design units fill 500 pixels, per_x is 0.5, and a picture covering
// 200 to 600 lands at x 100 to 300. The 1e-9 keeps an empty region from dividing by zero.
void ViewerWindow::PaintStale(HDC dc, const RECT& area) {
  ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_APPWORKSPACE));
  if (!dib_ || !dib_current_design_) return;
  // Where the last frame's region lies in the view as it is now.
  const ViewRegion now = viewport_.Region();
  const double per_x = viewport_.Width() / std::max(now.right - now.left, 1e-9);
  const double per_y = viewport_.Height() / std::max(now.bottom - now.top, 1e-9);
  const auto x = [&](double design_x) { return static_cast<int>(std::lround((design_x - now.left) * per_x)); };
  const auto y = [&](double design_y) { return static_cast<int>(std::lround((design_y - now.top) * per_y)); };
  DcHandle memory(::CreateCompatibleDC(dc));
  Selected with_dib(memory.Get(), dib_.Get());
  ::SetStretchBltMode(dc, HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  ::StretchBlt(dc, x(dib_region_.left), y(dib_region_.top), x(dib_region_.right) - x(dib_region_.left),
               y(dib_region_.bottom) - y(dib_region_.top), memory.Get(), 0, 0, dib_width_, dib_height_, SRCCOPY);
}

// Paints the failure, the stale picture while waiting, or the current image. The DIB section is
// recreated only when the image's size changes, then refilled and blitted at the image's own size.
void ViewerWindow::PaintView(HDC dc) {
  RECT area{};
  ::GetClientRect(view_, &area);
  // Without a design, the failure is painted.
  const FrameState state = design_.Ok() ? RenderFrame() : FrameState::kFailed;
  if (state == FrameState::kFailed) {
    PaintFailure(dc, area);
    return;
  }
  if (state == FrameState::kPending) {
    PaintStale(dc, area);
    return;
  }
  // While playing, the player's picture is shown; otherwise the frame drawn by RenderFrame or
  // TakeFrame.
  const RgbaImage& image = Playing() && player_ ? player_->Image() : frame_;
  if (image.width != dib_width_ || image.height != dib_height_ || !dib_) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    // A negative height makes the DIB top-down, so its rows are in the order CopyToDib writes
    // them.
    info.bmiHeader.biHeight = -image.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dib_.Reset(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &dib_bits_, nullptr, 0));
    // A failed CreateDIBSection leaves the sizes at 0, so the next paint tries again; this paint
    // draws nothing more.
    dib_width_ = dib_ ? image.width : 0;
    dib_height_ = dib_ ? image.height : 0;
    if (!dib_) return;
  }
  // The checker squares are scaled to the DPI and are at least one pixel.
  CopyToDib(image, std::max(Scaled(kCheckerCell), 1), static_cast<std::uint8_t*>(dib_bits_));
  // Remembers which region this picture shows, so PaintStale can stretch it into place after the
  // next change of view.
  dib_region_ = frame_region_;
  dib_current_design_ = true;
  ::GdiFlush();
  DcHandle memory(::CreateCompatibleDC(dc));
  Selected with_dib(memory.Get(), dib_.Get());
  ::BitBlt(dc, 0, 0, image.width, image.height, memory.Get(), 0, 0, SRCCOPY);
}

// Fills the view white and, when a path is known, draws the format's icon above the centre, then
// two fixed lines and the reason in parentheses. An empty reason leaves its line blank.
void ViewerWindow::PaintFailure(HDC dc, const RECT& area) {
  ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  if (folder_.Current().empty()) return;
  // The format's icon, large, with the menu's two lines and the reason below.
  const int number = FormatIconNumber(folder_.Current());
  // Format number 0 falls back to the generic icon.
  const std::string name = FormatIconName(number != 0 ? number : kGenericIconNumber);
  const int size = Scaled(kFailureIconSize);
  IconHandle icon(static_cast<HICON>(::LoadImageA(instance_, name.c_str(), IMAGE_ICON, size, size, 0)));
  const int centre_x = (area.right - area.left) / 2;
  // The icon ends at the vertical middle, or starts at the top when the view is shorter than twice
  // its size.
  int y = std::max<int>((area.bottom - area.top) / 2 - size, 0);
  if (icon) ::DrawIconEx(dc, centre_x - size / 2, y, icon.Get(), size, size, 0, nullptr, DI_NORMAL);
  y += size + Scaled(kGap) * 2;
  Selected with_font(dc, font_.Get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  const std::string reason = design_.Message();
  const std::string lines[] = {std::string(kCannotDisplayText), std::string(kProbablyCorruptText),
                               reason.empty() ? std::string() : "(" + reason + ")"};
  for (const std::string& line : lines) {
    const std::wstring text = Wide(line);
    RECT box{area.left, y, area.right, y + Scaled(kRowHeight)};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    y += Scaled(kRowHeight);
  }
}

// Clamps to 0 through the stitch count, so stepping back from 0 stays at 0. While a block is shown
// whole, a seek to the same position still runs, which turns that whole-block view into the
// player's view at the block's start.
void ViewerWindow::SeekPlayer(std::int64_t position) {
  const std::int64_t count = design_.StitchCount();
  position = std::clamp<std::int64_t>(position, 0, count);
  if (position == position_ && !chosen_whole_) return;
  const bool was_playing_view = Playing();
  // The player moves from a chosen block's start: the view follows it.
  chosen_whole_ = false;
  position_ = position;
  // The whole design again: no block chosen.
  if (position_ == count) chosen_block_ = 0;
  // Redraws only what changed, and only when Playing() held before and after the seek with a valid
  // player picture; any other seek needs a new picture.
  if (Playing() && was_playing_view && player_ && frame_valid_) {
    // The player keeps its picture: only what the stitches changed is redrawn.
    player_->SeekTo(position_);
    const PixelRect changed = player_->TakeChanged();
    if (!changed.Empty()) {
      const RECT box{changed.left, changed.top, changed.right, changed.bottom};
      ::InvalidateRect(view_, &box, FALSE);
    }
  } else {
    // Another picture: what the worker draws, if anything, is not it.
    frame_valid_ = false;
    frame_failed_ = false;
    frame_requested_ = false;
    ::InvalidateRect(view_, nullptr, FALSE);
  }
  // When the seek leaves Playing() false, playback stops as well.
  if (!Playing()) {
    playing_ = false;
    ::KillTimer(window_, kPlayTimer);
  }
  UpdatePlayer();
}

// With blocks of 100, 50 and 200 stitches, the starts are {0, 100, 150, 350}. Forward from 120,
// upper_bound finds 150; from 350 there is none, so it goes to the stitch count. Back from 150,
// lower_bound finds 150 and the step goes to 100; from 0 it stays at 0.
void ViewerWindow::StepBlock(int direction) {
  // Block boundaries: 0, then the stitches sewn after each block.
  std::vector<std::int64_t> starts{0};
  for (const ThreadBlock& block : design_.Blocks()) starts.push_back(starts.back() + block.stitches);
  if (direction > 0) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), position_);
    SeekPlayer(next != starts.end() ? *next : design_.StitchCount());
  } else {
    const auto at = std::lower_bound(starts.begin(), starts.end(), position_);
    SeekPlayer(at != starts.begin() ? *(at - 1) : 0);
  }
}

// Pausing only stops the timer. Playing starts from a chosen block's start, or from 0 when the
// whole design was shown, then starts clock_ from there to the end along with the tick timer.
void ViewerWindow::TogglePlay() {
  if (!design_.Ok()) return;
  if (playing_) {
    playing_ = false;
    ::KillTimer(window_, kPlayTimer);
  } else {
    if (chosen_whole_) {
      // chosen_whole_ lets this seek pass SeekPlayer's early return, switching to the player at
      // the block's start.
      SeekPlayer(position_);  // from the chosen block's start
    } else if (!Playing()) {
      SeekPlayer(0);  // from the start when the whole design is shown
    }
    playing_ = true;
    clock_.Start(position_, design_.StitchCount(), static_cast<std::int64_t>(::GetTickCount64()));
    // played_to_ lets OnTimer tell its own moves from the user's seeks.
    played_to_ = position_;
    ::SetTimer(window_, kPlayTimer, kPlayTickMs, nullptr);
  }
  UpdatePlayer();
}

// The clock restarts when position_ no longer matches where the last tick put it, which means a
// seek was made by the slider or a button. Playback then goes on from there at the same pace.
void ViewerWindow::OnTimer() {
  if (!playing_) return;
  const auto now = static_cast<std::int64_t>(::GetTickCount64());
  // A seek while playing goes on from where it put the player.
  if (position_ != played_to_) clock_.Start(position_, design_.StitchCount(), now);
  played_to_ = clock_.PositionAt(now);
  SeekPlayer(played_to_);
}

// Computes the new position from the bar's state and the scroll code, then clamps it to 0 through
// nMax - page + 1. With nMax 1999 and a page of 700, that is 1300, so SB_RIGHT ends on the last
// page. The other bar's position comes from viewport_, and codes not handled, such as
// SB_ENDSCROLL, change nothing.
void ViewerWindow::OnScroll(int bar, int code) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(view_, bar, &info);
  int position = info.nPos;
  const int page = static_cast<int>(info.nPage);
  switch (code) {
    case SB_LINELEFT: position -= Scaled(kLineStep); break;
    case SB_LINERIGHT: position += Scaled(kLineStep); break;
    case SB_PAGELEFT: position -= page; break;
    case SB_PAGERIGHT: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_LEFT: position = 0; break;
    case SB_RIGHT: position = info.nMax; break;
    default: return;
  }
  position = std::clamp(position, 0, std::max(info.nMax - page + 1, 0));
  const int horizontal = bar == SB_HORZ ? position : viewport_.Horizontal().position;
  const int vertical = bar == SB_VERT ? position : viewport_.Vertical().position;
  viewport_.ScrollTo(horizontal, vertical);
  ViewChanged();
}

// Tiles are used only when the picture has the window's size and a side larger than kMaxViewSide.
// Any other size is one DrawView of the current request at that size.
bool ViewerWindow::DrawPicture(int width, int height, RgbaImage& out) const {
  if (width == viewport_.Width() && height == viewport_.Height() &&
      (width > kMaxViewSide || height > kMaxViewSide)) {
    return DrawViewInTiles(design_, viewport_.Tiles(), CurrentRequest(0, 0), width, height, out);
  }
  return design_.DrawView(CurrentRequest(width, height), out);
}

// Copies a picture of the window's size; a drawing or clipboard failure only beeps.
void ViewerWindow::CopyToClipboard() {
  RgbaImage picture;
  if (!DrawPicture(viewport_.Width(), viewport_.Height(), picture) || !CopyPicture(window_, picture)) {
    ::MessageBeep(MB_ICONWARNING);
  }
}

void ViewerWindow::SaveAsPng() {
  if (!design_.Ok()) return;
  // The buffer is MAX_PATH × 8 wide characters. The suggested name is cut one short of that so the
  // zero terminator stays.
  wchar_t file[MAX_PATH * 8] = {};
  const std::wstring suggested = folder_.Current().stem().wstring() + L".png";
  suggested.copy(file, std::min<std::size_t>(suggested.size(), std::size(file) - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = L"PNG picture (*.png)\0*.png\0";
  dialog.lpstrFile = file;
  dialog.nMaxFile = static_cast<DWORD>(std::size(file));
  dialog.lpstrDefExt = L"png";
  dialog.lpstrTitle = L"Save picture as PNG";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!::GetSaveFileNameW(&dialog)) return;
  // The size dialog opens after the file is chosen and starts from the window's size. Cancelling
  // it writes nothing.
  PictureSize size{viewport_.Width(), viewport_.Height()};
  if (::DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PICTURE_SIZE), window_, PictureSizeProc,
                        reinterpret_cast<LPARAM>(&size)) != IDOK) {
    return;
  }
  RgbaImage picture;
  if (!DrawPicture(size.width, size.height, picture) || !WritePng(picture, file)) {
    const std::wstring text = std::wstring(L"Cannot write ") + file + L".";
    ::MessageBoxW(window_, text.c_str(), Wide(kProgramName).c_str(), MB_ICONERROR);
  }
}

// Prints the title, facts and blocks of the current design with a picture that PrintSheet draws
// through Picture. Picture keeps a reference to design_, which lives through the PrintSheet call.
void ViewerWindow::Print(bool real_size) {
  struct Picture final : SheetPicture {
    const LoadedDesign& design;
    ViewerLook look;
    Picture(const LoadedDesign& d, const ViewerLook& l) : design(d), look(l) {}
    bool Draw(int width, int height, double pixels_per_mm, bool real, RgbaImage& out) const override {
      ViewRequest request;
      request.width = width;
      request.height = height;
      request.look = look.look;
      // Paper stands for transparency.
      request.background = look.background == BackgroundKind::kTransparent ? kOpaqueWhite : RequestBackground(look);
      request.region = design.Extent();
      // At real size the region is the sheet's pixel size around the extent's centre. At 600 DPI
      // (about 23.6 pixels per mm) a pixel covers about 0.42 units, so 2000 pixels show about 847
      // units, 84.7 mm. Otherwise the whole extent is asked for.
      if (real) {
        const double units_per_pixel = kUnitsPerMm / pixels_per_mm;
        const double centre_x = (request.region.left + request.region.right) / 2;
        const double centre_y = (request.region.top + request.region.bottom) / 2;
        request.region = {centre_x - width / 2.0 * units_per_pixel, centre_y - height / 2.0 * units_per_pixel,
                          centre_x + width / 2.0 * units_per_pixel, centre_y + height / 2.0 * units_per_pixel};
      }
      return design.DrawView(request, out);
    }
  };
  SheetContent content;
  content.title = Wide(DisplayFileName(folder_.Current()));
  content.facts = DesignFacts(folder_.Current(), design_, metric_);
  content.blocks = design_.Blocks();
  content.design_ok = design_.Ok();
  PrintSheet(window_, content, Picture(design_, look_), real_size);
}

// Selects the file in its folder's window. If that fails, the folder is opened; ShellExecuteW
// returns a value above 32 on success. If both fail, a message says so.
void ViewerWindow::ShowInFolder() {
  const fs::path current = folder_.Current();
  if (current.empty()) return;
  // The folder's window with the design selected, as Explorer's own
  // "Open file location" does; a design deleted since: its folder.
  bool shown = false;
  if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(current.c_str())) {
    shown = SUCCEEDED(::SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    ::ILFree(item);
  }
  if (!shown) {
    shown = reinterpret_cast<INT_PTR>(::ShellExecuteW(window_, L"open", current.parent_path().c_str(), nullptr, nullptr,
                                                      SW_SHOWNORMAL)) > 32;
  }
  if (!shown) {
    const std::wstring text = L"Cannot open the folder of " + current.wstring() + L".";
    ::MessageBoxW(window_, text.c_str(), Wide(kProgramName).c_str(), MB_ICONWARNING);
  }
}

void ViewerWindow::OpenWithDialog() {
  wchar_t file[MAX_PATH * 8] = {};
  const std::wstring filter = OpenFilter();
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  // Index 1 is the first pair of OpenFilter, "All designs".
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = static_cast<DWORD>(std::size(file));
  dialog.lpstrTitle = L"Open design";
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (::GetOpenFileNameW(&dialog)) Open(file);
}

// The look is saved at once, and the menu's check marks and the view follow it.
void ViewerWindow::SetLook(const ViewerLook& look) {
  look_ = look;
  WriteViewerLook(look_);
  UpdateLookMenu();
  ViewChanged();
}

void ViewerWindow::ChooseBackgroundColor() {
  CHOOSECOLORW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.rgbResult = RGB(look_.color.red, look_.color.green, look_.color.blue);
  // custom_colors_ is a member, so the dialog's custom colours stay between uses while the window
  // exists.
  dialog.lpCustColors = custom_colors_;
  dialog.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!::ChooseColorW(&dialog)) return;
  ViewerLook look = look_;
  look.background = BackgroundKind::kColor;
  look.color = {GetRValue(dialog.rgbResult), GetGValue(dialog.rgbResult), GetBValue(dialog.rgbResult), 255};
  SetLook(look);
}

// The background's radio item is the first item's ID plus the BackgroundKind value, an order the
// static_assert above ties to the menu.
void ViewerWindow::UpdateLookMenu() {
  const HMENU menu = ::GetMenu(window_);
  if (menu == nullptr) return;
  ::CheckMenuItem(menu, ID_VIEW_REALISTIC,
                  MF_BYCOMMAND | (look_.look == ViewLook::kRealistic ? MF_CHECKED : MF_UNCHECKED));
  ::CheckMenuRadioItem(menu, ID_VIEW_BACKGROUND_TRANSPARENT, ID_VIEW_BACKGROUND_COLOR,
                       ID_VIEW_BACKGROUND_TRANSPARENT + static_cast<int>(look_.background), MF_BYCOMMAND);
}

// Paints one row of the thread list: a frame-bordered swatch twice as wide as high, then the row's
// number and the block's name on the left and its stitch count on the right. The selected row uses
// the highlight colours.
void ViewerWindow::DrawThreadRow(const DRAWITEMSTRUCT& item) {
  const auto& blocks = design_.Blocks();
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // Items not in design_.Blocks() get only the background.
  if (item.itemID >= blocks.size()) return;
  const ThreadBlock& block = blocks[item.itemID];
  const int gap = Scaled(kGap) / 2;
  const int swatch = item.rcItem.bottom - item.rcItem.top - 2 * gap;
  RECT box{item.rcItem.left + gap, item.rcItem.top + gap, item.rcItem.left + gap + swatch * 2, item.rcItem.bottom - gap};
  BrushHandle brush(::CreateSolidBrush(block.color));
  ::FillRect(item.hDC, &box, brush.Get());
  ::FrameRect(item.hDC, &box, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item.rcItem;
  text.left = box.right + gap * 2;
  text.right -= gap * 2;
  const std::wstring name = std::to_wstring(item.itemID + 1) + L". " + Wide(BlockName(block));
  ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  const std::wstring stitches = std::to_wstring(block.stitches);
  ::DrawTextW(item.hDC, stitches.c_str(), static_cast<int>(stitches.size()), &text,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void ViewerWindow::OnCommand(int id) {
  switch (id) {
    case ID_FILE_OPEN: OpenWithDialog(); break;
    case ID_FILE_RELOAD: {
      // The design and its colour files as they are now (a copy: Open
      // replaces the current path).
      const fs::path current = folder_.Current();
      if (!current.empty()) Open(current);
      break;
    }
    case ID_FILE_LOCATION: ShowInFolder(); break;
    case ID_FILE_SAVE_PNG: SaveAsPng(); break;
    case ID_FILE_COPY: CopyToClipboard(); break;
    case ID_FILE_PRINT: Print(false); break;
    case ID_FILE_PRINT_REAL: Print(true); break;
    // Destroying the window reaches WM_DESTROY, which stops the timer and ends the message loop.
    case ID_FILE_EXIT: ::DestroyWindow(window_); break;
    case ID_VIEW_ZOOM_IN: viewport_.ZoomAtCentre(kZoomStep); ViewChanged(); break;
    case ID_VIEW_ZOOM_OUT: viewport_.ZoomAtCentre(1 / kZoomStep); ViewChanged(); break;
    case ID_VIEW_FIT: viewport_.Fit(); ViewChanged(); break;
    // Uses the same raw DPI as UpdateZoomText, so real size reads 100%.
    case ID_VIEW_REAL_SIZE: viewport_.RealSize(RawDpi()); ViewChanged(); break;
    // Arrow commands pan by kArrowStep pixels at this DPI; PanBy's sign decides which way the
    // design moves.
    case ID_VIEW_LEFT: viewport_.PanBy(-Scaled(kArrowStep), 0); ViewChanged(); break;
    case ID_VIEW_RIGHT: viewport_.PanBy(Scaled(kArrowStep), 0); ViewChanged(); break;
    case ID_VIEW_UP: viewport_.PanBy(0, -Scaled(kArrowStep)); ViewChanged(); break;
    case ID_VIEW_DOWN: viewport_.PanBy(0, Scaled(kArrowStep)); ViewChanged(); break;
    case ID_VIEW_REALISTIC: {
      ViewerLook look = look_;
      look.look = look.look == ViewLook::kRealistic ? ViewLook::kFlat : ViewLook::kRealistic;
      SetLook(look);
      break;
    }
    case ID_VIEW_BACKGROUND_TRANSPARENT:
    case ID_VIEW_BACKGROUND_WHITE:
    case ID_VIEW_BACKGROUND_BLACK: {
      ViewerLook look = look_;
      // The item's offset from the first background item is the BackgroundKind, as the
      // static_assert above requires.
      look.background = static_cast<BackgroundKind>(id - ID_VIEW_BACKGROUND_TRANSPARENT);
      SetLook(look);
      break;
    }
    case ID_VIEW_BACKGROUND_COLOR: ChooseBackgroundColor(); break;
    case ID_GO_NEXT: Browse(true); break;
    case ID_GO_PREVIOUS: Browse(false); break;
    case ID_PLAY_TOGGLE: TogglePlay(); break;
    case ID_PLAY_START: SeekPlayer(0); break;
    case ID_PLAY_END: SeekPlayer(design_.StitchCount()); break;
    // SeekPlayer clamps, so stepping past either end stays at that end.
    case ID_PLAY_STITCH_BACK: SeekPlayer(position_ - 1); break;
    case ID_PLAY_STITCH_FORWARD: SeekPlayer(position_ + 1); break;
    case ID_PLAY_BLOCK_BACK: StepBlock(-1); break;
    case ID_PLAY_BLOCK_FORWARD: StepBlock(1); break;
    default: break;
  }
}

// Stores the object pointer carried by CreateWindowExW and sets window_ at WM_NCCREATE, before
// WM_CREATE needs it. Messages before that, and after the destructor, go to DefWindowProcW. No
// exception leaves the procedure.
LRESULT CALLBACK ViewerWindow::MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ViewerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  ViewerWindow* self = FromWindow(window);
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  try {
    return self->OnMain(message, wparam, lparam);
  } catch (...) {
    // Nothing the engine or a window does may end the program here: the
    // design is shown as one that cannot be drawn.
    self->frame_valid_ = false;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

// Works like MainProc for the view: view_ is set at WM_NCCREATE, and an exception falls back to
// the default handling.
LRESULT CALLBACK ViewerWindow::ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ViewerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->view_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  ViewerWindow* self = FromWindow(window);
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  try {
    return self->OnView(message, wparam, lparam);
  } catch (...) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT ViewerWindow::OnMain(UINT message, WPARAM wparam, LPARAM lparam) {
  // The counts message is registered once. Its reply carries the GDI object count in the high 32
  // bits and the handle count in the low 32 bits. RegisterWindowMessageW returns 0 on failure,
  // which the test below excludes.
  static const UINT counts_message = ::RegisterWindowMessageW(kCountsMessage);
  if (message == counts_message && counts_message != 0) {
    const ResourceCounts counts = CountResources();
    return static_cast<LRESULT>(static_cast<std::uint64_t>(counts.gdi_objects) << 32 | counts.handles);
  }
  switch (message) {
    case WM_CREATE:
      // dpi_ and the fit margin are set before the children exist, because Layout and the viewport
      // use them.
      dpi_ = ::GetDpiForWindow(window_);
      viewport_.SetMargin(Scaled(kFitMargin));
      CreateChildren();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED: {
      // The new DPI is in the high word. The suggested rectangle keeps the window's place at the
      // new scale, then the fonts and the layout follow.
      dpi_ = HIWORD(wparam);
      viewport_.SetMargin(Scaled(kFitMargin));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      UpdateFonts();
      Layout();
      return 0;
    }
    case WM_COMMAND:
      // Button clicks become their commands, and focus goes back to the view. Other messages with
      // lparam 0 come from the menu or accelerators; notifications from other controls are
      // ignored.
      if (LOWORD(wparam) >= kFirstButtonId && LOWORD(wparam) < kFirstButtonId + static_cast<int>(std::size(kButtons))) {
        OnCommand(kButtons[LOWORD(wparam) - kFirstButtonId].command);
        ::SetFocus(view_);  // the keys stay with the view
      } else if (lparam == 0) {
        OnCommand(LOWORD(wparam));
      }
      return 0;
    case WM_PARENTNOTIFY:
      // A click anywhere among the children is reported here in the main window's coordinates. It
      // is mapped into the thread list, and a high word of 0 from LB_ITEMFROMPOINT means the point
      // lies on an item.
      if (LOWORD(wparam) == WM_LBUTTONDOWN) {
        // A click on a thread row chooses its block; the keys only move
        // through the list.
        POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ::MapWindowPoints(window_, threads_, &at, 1);
        RECT list{};
        ::GetClientRect(threads_, &list);
        if (::PtInRect(&list, at)) {
          const LRESULT hit = ::SendMessageW(threads_, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
          if (HIWORD(hit) == 0) ChooseBlock(LOWORD(hit));
        }
      }
      return 0;
    case WM_HSCROLL:
      // The slider reports its moves through the parent's WM_HSCROLL. Other horizontal scrolls go
      // to the default handling.
      if (reinterpret_cast<HWND>(lparam) == slider_) {
        SeekPlayer(::SendMessageW(slider_, TBM_GETPOS, 0, 0));
        return 0;
      }
      break;
    case WM_TIMER:
      if (wparam == kPlayTimer) OnTimer();
      return 0;
    // TakeFrame collects the worker's result.
    case kFrameMessage:
      TakeFrame();
      return 0;
    case WM_MEASUREITEM:
      // Sets the thread list's row height, scaled like the rest of the layout.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = static_cast<UINT>(Scaled(kRowHeight));
      return TRUE;
    case WM_DRAWITEM:
      // Only the thread list is owner-drawn.
      if (wparam == kThreadsId) DrawThreadRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Ctrl+C and Ctrl+Insert copy the selected facts. Ctrl+A selects every row, since index -1
      // applies to all items.
      if (header->hwndFrom == facts_ && header->code == LVN_KEYDOWN) {
        // The keys the window left to the facts (keys.h): copying and
        // selecting their rows.
        const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey;
        if (::GetKeyState(VK_CONTROL) < 0 && (key == 'C' || key == VK_INSERT)) CopyFacts();
        if (::GetKeyState(VK_CONTROL) < 0 && key == 'A') ListView_SetItemState(facts_, -1, LVIS_SELECTED, LVIS_SELECTED);
        return 0;
      }
      break;
    }
    // The wheel's position is in screen coordinates. Each notch of 120 zooms by 1.25 about the
    // point, a notch back by 0.8, and a half notch by about 1.118. Outside the view, or without a
    // design, the message goes to DefWindowProcW.
    case WM_MOUSEWHEEL: {
      // Wheel over the view zooms it, wherever the focus is.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ::ScreenToClient(view_, &at);
      RECT area{};
      ::GetClientRect(view_, &area);
      if (::PtInRect(&area, at) && design_.Ok()) {
        viewport_.ZoomAbout(std::pow(kZoomStep, GET_WHEEL_DELTA_WPARAM(wparam) / static_cast<double>(WHEEL_DELTA)),
                            at.x, at.y);
        ViewChanged();
        return 0;
      }
      break;
    }
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wparam);
      // The first call returns the name's length without the terminator. The second call's buffer
      // is length + 1, which std::wstring's data() provides. Only the first dropped file is
      // opened.
      const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
      std::wstring file(length, L'\0');
      if (length > 0) ::DragQueryFileW(drop, 0, file.data(), length + 1);
      ::DragFinish(drop);
      if (!file.empty()) Open(file);
      return 0;
    }
    // Focus on the main window passes to the view, where the keys are handled.
    case WM_SETFOCUS:
      ::SetFocus(view_);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The window cannot be made smaller than 640 by 400 pixels at 96 DPI, scaled.
      limits->ptMinTrackSize = {Scaled(640), Scaled(400)};
      return 0;
    }
    case WM_DESTROY:
      ::KillTimer(window_, kPlayTimer);
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wparam, lparam);
}

// Handles sizing, painting, scrolling, dragging and the pointer for the view. Its size goes into
// viewport_, which fits again or keeps scale and centre.
LRESULT ViewerWindow::OnView(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      viewport_.SetWindow(LOWORD(lparam), HIWORD(lparam));
      ViewChanged();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = ::BeginPaint(view_, &paint);
      PaintView(dc);
      ::EndPaint(view_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Nothing is erased, so stale pixels do not flash before PaintView covers them.
      return 1;  // the view paints every pixel
    case WM_HSCROLL:
      // Without a design the bars are disabled, and any scroll is ignored.
      if (design_.Ok()) OnScroll(SB_HORZ, LOWORD(wparam));
      return 0;
    case WM_VSCROLL:
      if (design_.Ok()) OnScroll(SB_VERT, LOWORD(wparam));
      return 0;
    // Capturing the mouse keeps the drag going outside the view.
    case WM_LBUTTONDOWN:
      ::SetFocus(view_);
      if (design_.Ok()) {
        dragging_ = true;
        drag_from_ = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ::SetCapture(view_);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_) {
        const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // Passes the mouse's move reversed. Dragging 10 pixels right gives dx = -10, so the design
        // follows the mouse.
        viewport_.PanBy(drag_from_.x - at.x, drag_from_.y - at.y);
        drag_from_ = at;
        ViewChanged();
      }
      // The pointer's design position is updated on every move, dragging or not.
      ShowPointer(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      ::SetWindowTextW(pointer_text_, L"");
      return 0;
    case WM_LBUTTONUP:
      // ReleaseCapture sends WM_CAPTURECHANGED, which ends the drag; so does losing the capture
      // any other way.
      if (dragging_) ::ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return 0;
    case WM_GETDLGCODE:
      // Arrow keys are left to the view, not used for dialog-style navigation.
      return DLGC_WANTARROWS;
    default:
      break;
  }
  return ::DefWindowProcW(view_, message, wparam, lparam);
}

}  // namespace fenwix::viewer
