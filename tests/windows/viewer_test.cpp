// End-to-end test of the installed viewer, FENWIX.EXE, under Wine and Xvfb:
// what Setup installed for it, a right-click's command through the context
// menu's binding as Explorer runs it, and the running viewer driven with
// posted keys and commands. tests/windows/viewer_run takes the screenshots
// and compares them with fenwix-preview.
//
// Usage: fenwix_viewer_test PHASE ARGS...
//   installed APP            the viewer, its shortcut and its "Open with" entries
//   foreign APP              the DLL bound beside another program's FENWIX.EXE,
//                            and none of the viewer's entries
//   invoke DESIGN            InvokeCommand of the menu on DESIGN; waits for a
//                            viewer window showing it
//   window NAME              prints the viewer window showing NAME: "view X Y W H"
//                            (its view area on the screen) and "title ..."
//   key NAME VK              posts the key to that window's view, waits until it is done
//   press NAME VK            posts the key to that window's view, waits until it is handled
//   command NAME ID          posts the menu command ID to that window, waits until it is handled
//   pointer NAME X Y         the pointer moved to (X, Y) of the view; prints "pointer TEXT",
//                            the status line's position
//   location NAME FOLDER     File > Open file location: a window of another program
//                            titled with the design's folder opens (closed again)
//   controlkeys NAME         Home and End posted to the thread list and the facts
//   keyboard NAME            the zoom keys of the command table typed on the keyboard
//                            (modifiers included) into the window in front
//   seek NAME N              the stitch player's slider to N, as a drag leaves it
//   choose NAME ROW          a click on the thread list's row ROW (from 0); prints
//                            "shown ..." (title, player and zoom texts) and "row N", the
//                            row selected
//   responsive NAME STEPS    STEPS zoom steps of a design slow to draw: the window
//                            answers and paints at once while the view is drawn
//   size NAME W H            the window resized to W x H
//   facts NAME               a click on the facts table, Ctrl+A and Ctrl+C typed; prints
//                            the copied rows ("label<TAB>value") and the columns' left edges
//   save NAME OUT            File > Save picture as PNG through its two dialogs
//   copy NAME OUT            File > Copy picture; the clipboard's PNG into OUT,
//                            and its 32-bit bitmap with an alpha channel
//   browse NAME COUNT        Page Down COUNT times, each drawn; memory, handles
//                            and GDI objects before and after
//   close                    closes every viewer window, waits for the programs to end
// Prints one "PASS name" or "FAIL name: why" line per check, and "phase ..." at the end.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using namespace fenwix::wintest;

constexpr wchar_t kMainClass[] = L"FenwixViewer";
constexpr wchar_t kViewClass[] = L"FenwixViewArea";
constexpr wchar_t kCountsMessage[] = L"Fenwix.Viewer.ResourceCounts";
constexpr wchar_t kContextMenuBinding[] = L"shellex\\ContextMenuHandlers\\Fenwix";
constexpr wchar_t kProgId[] = L"Fenwix.Viewer.Design";
// The viewer's menu commands, as its resources number them.
constexpr WORD kSavePngCommand = 40002;
constexpr WORD kCopyCommand = 40003;
constexpr WORD kFileLocationCommand = 40008;

constexpr std::array<const wchar_t*, 29> kDesignExtensions = {
    L"dst", L"tap", L"exy", L"t01", L"dsb", L"uxy", L"dat", L"t03", L"dsz", L"fxy",
    L"t04", L"t05", L"exp", L"stx", L"pes", L"pec", L"phc", L"pcs", L"pcm", L"ksm",
    L"vip", L"sew", L"jef", L"emd", L"hus", L"shv", L"10o", L"xxx", L"bro"};

constexpr auto kWaitLimit = std::chrono::seconds(30);

bool RegistryHasValue(HKEY root, const std::wstring& key, const wchar_t* value) {
  return ::RegGetValueW(root, key.c_str(), value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return false;
  ::RegCloseKey(handle);
  return true;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

// The viewer windows whose title starts with NAME (any, when NAME is empty).
std::vector<HWND> ViewerWindows(const std::wstring& name = {}) {
  struct Search {
    std::wstring name;
    std::vector<HWND> found;
  } search{name, {}};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (ClassOf(window) != kMainClass) return TRUE;
        if (s->name.empty() || WindowText(window).rfind(s->name, 0) == 0) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForViewer(const std::wstring& name) {
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    const auto found = ViewerWindows(name);
    if (!found.empty() && ::IsWindowVisible(found.front())) return found.front();
    ::Sleep(100);
  }
  return nullptr;
}

HWND Child(HWND parent, const wchar_t* class_name) {
  return ::FindWindowExW(parent, nullptr, class_name, nullptr);
}

// True while the worker draws the view: the zoom text says "Drawing...".
bool Drawing(HWND viewer) {
  for (HWND child = ::FindWindowExW(viewer, nullptr, L"Static", nullptr); child != nullptr;
       child = ::FindWindowExW(viewer, child, L"Static", nullptr)) {
    if (WindowText(child).rfind(L"Drawing", 0) == 0) return true;
  }
  return false;
}

// Waits until the viewer has handled everything sent and posted so far and
// has painted.
void Settle(HWND viewer) {
  // A view drawn off the window's thread first.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Drawing(viewer) && std::chrono::steady_clock::now() < until) ::Sleep(20);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(viewer, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
  if (HWND view = Child(viewer, kViewClass)) ::RedrawWindow(view, nullptr, nullptr, RDW_UPDATENOW);
  ::SendMessageTimeoutW(viewer, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
}

// ---------------------------------------------------------------------------

int Installed(const fs::path& app) {
  const fs::path viewer = app / L"FENWIX.EXE";
  Check("installed: FENWIX.EXE beside the DLL", fs::exists(viewer) && fs::exists(app / L"FENWIXCH.dll"));
  // The version resource that tells this FENWIX.EXE apart.
  const DWORD size = ::GetFileVersionInfoSizeW(viewer.c_str(), nullptr);
  std::vector<char> block(size);
  std::wstring internal;
  if (size > 0 && ::GetFileVersionInfoW(viewer.c_str(), 0, size, block.data())) {
    void* text = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\InternalName", &text, &length)) {
      internal = static_cast<const wchar_t*>(text);
    }
  }
  Check("installed: FENWIX.EXE's version resource names the project's viewer", internal == L"FenwixViewer",
        "InternalName \"" + Utf8(internal) + "\"");
  wchar_t programs[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs);
  Check("installed: Start-menu shortcut \"Fenwix Viewer\"", fs::exists(fs::path(programs) / L"Fenwix Viewer.lnk"),
        Utf8(programs));
  const std::wstring command = L"\"" + viewer.wstring() + L"\" \"%1\"";
  const auto progid_command = RegistryText(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kProgId +
                                                                   L"\\shell\\open\\command");
  Check("installed: the ProgID opens FENWIX.EXE with the design", progid_command == command,
        Utf8(progid_command.value_or(L"missing")));
  const std::wstring application = L"Software\\Classes\\Applications\\FENWIX.EXE";
  Check("installed: Applications\\FENWIX.EXE opens the design",
        RegistryText(HKEY_LOCAL_MACHINE, application + L"\\shell\\open\\command") == command);
  int offered = 0;
  int supported = 0;
  int defaults_taken = 0;
  for (const wchar_t* extension : kDesignExtensions) {
    const std::wstring key = std::wstring(L"Software\\Classes\\.") + extension;
    if (RegistryHasValue(HKEY_LOCAL_MACHINE, key + L"\\OpenWithProgids", kProgId)) ++offered;
    if (RegistryHasValue(HKEY_LOCAL_MACHINE, application + L"\\SupportedTypes", (L"." + std::wstring(extension)).c_str())) {
      ++supported;
    }
    if (RegistryText(HKEY_LOCAL_MACHINE, key).value_or(L"") == kProgId) ++defaults_taken;
  }
  Check("installed: OpenWithProgids of all 29 extensions", offered == 29, std::to_string(offered));
  Check("installed: SupportedTypes lists all 29 extensions", supported == 29, std::to_string(supported));
  Check("installed: no default association taken", defaults_taken == 0, std::to_string(defaults_taken));
  Check("installed: another program's default of .dst kept",
        RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.dst") == std::wstring(L"OtherTool.Design"));
  return 0;
}

int Foreign(const fs::path& app) {
  Check("foreign: the DLL installed beside the other FENWIX.EXE", fs::exists(app / L"FENWIXCH.dll"));
  const auto bound = RegistryText(HKEY_CLASSES_ROOT, std::wstring(L"SystemFileAssociations\\.dst\\") +
                                                         kContextMenuBinding);
  Check("foreign: the DLL is bound to .dst", bound.has_value());
  Check("foreign: no ProgID of the viewer", !KeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kProgId));
  Check("foreign: no Applications\\FENWIX.EXE", !KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Applications\\FENWIX.EXE"));
  wchar_t programs[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs);
  Check("foreign: no viewer shortcut", !fs::exists(fs::path(programs) / L"Fenwix Viewer.lnk"));
  return 0;
}

// A right-click on the design and a click on its picture, as Explorer does:
// the class from the extension's binding, Initialize, QueryContextMenu,
// InvokeCommand.
int Invoke(const fs::path& design, bool expect_viewer) {
  const std::wstring extension = design.extension().wstring().substr(1);
  const auto text = RegistryText(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\." + extension + L"\\" +
                                                        kContextMenuBinding);
  CLSID clsid{};
  Check("invoke: class read from the binding", text && SUCCEEDED(::CLSIDFromString(text->c_str(), &clsid)));
  if (!text) return 1;
  ComPtr<IShellExtInit> init;
  const HRESULT created = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.Out());
  Check("invoke: created from the registry", SUCCEEDED(created), Hex(created));
  if (FAILED(created)) return 1;
  ComPtr<IContextMenu> menu;
  init->QueryInterface(IID_IContextMenu, menu.Out());
  DropData data({design.native()});
  init->Initialize(nullptr, &data, nullptr);
  const HMENU popup = ::CreatePopupMenu();
  const HRESULT queried = menu.p != nullptr ? menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL) : E_FAIL;
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  info.lpVerb = MAKEINTRESOURCEA(0);  // the picture entry
  info.nShow = SW_SHOWNORMAL;
  const HRESULT invoked = SUCCEEDED(queried) ? menu->InvokeCommand(&info) : queried;
  ::DestroyMenu(popup);
  Check("invoke: InvokeCommand succeeds", invoked == S_OK, Hex(invoked));
  if (!expect_viewer) return 0;
  const HWND viewer = WaitForViewer(design.filename().wstring());
  Check("invoke: the installed viewer shows the design", viewer != nullptr);
  if (viewer != nullptr) Settle(viewer);
  return 0;
}

int Window(const std::wstring& name) {
  const HWND viewer = WaitForViewer(name);
  Check("window: a viewer window shows " + Utf8(name), viewer != nullptr);
  if (viewer == nullptr) return 1;
  Settle(viewer);
  const HWND view = Child(viewer, kViewClass);
  RECT area{};
  ::GetClientRect(view, &area);
  POINT origin{0, 0};
  ::ClientToScreen(view, &origin);
  std::printf("view %ld %ld %ld %ld\n", origin.x, origin.y, area.right, area.bottom);
  std::printf("title %s\n", Utf8(WindowText(viewer)).c_str());
  DWORD process = 0;
  ::GetWindowThreadProcessId(viewer, &process);
  std::printf("process %lu\n", process);
  return 0;
}

// The title and the zoom text: a key that zooms or browses changes one.
std::wstring Visible(HWND viewer) {
  std::wstring zoom;
  for (HWND child = ::FindWindowExW(viewer, nullptr, L"Static", nullptr); child != nullptr;
       child = ::FindWindowExW(viewer, child, L"Static", nullptr)) {
    zoom += WindowText(child) + L"|";
  }
  return WindowText(viewer) + L"|" + zoom;
}

// Posts a key as the keyboard would bring it (through the program's own
// message loop and its accelerators) and waits until the window shows its effect.
bool PressKey(HWND viewer, UINT key) {
  const HWND view = Child(viewer, kViewClass);
  const std::wstring before = Visible(viewer);
  ::PostMessageW(view, WM_KEYDOWN, key, 1);
  ::PostMessageW(view, WM_KEYUP, key, 0xC0000001);
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  bool changed = false;
  while (!(changed = Visible(viewer) != before) && std::chrono::steady_clock::now() < until) ::Sleep(5);
  Settle(viewer);
  return changed;
}

int Key(const std::wstring& name, UINT key) {
  const HWND viewer = WaitForViewer(name);
  Check("key: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  const bool changed = PressKey(viewer, key);
  std::printf("title %s\n", Utf8(WindowText(viewer)).c_str());
  std::printf("shown %s\n", Utf8(Visible(viewer)).c_str());
  Check("key: the window shows the key's effect", changed);
  return 0;
}

// Keys posted to the thread list and the facts, as the keyboard brings them
// to the control with the focus: the control moves, the player stays.
int ControlKeys(const std::wstring& name) {
  const HWND viewer = WaitForViewer(name);
  const HWND list = viewer != nullptr ? Child(viewer, L"ListBox") : nullptr;
  const HWND facts = viewer != nullptr ? Child(viewer, WC_LISTVIEWW) : nullptr;
  Check("control keys: the thread list and the facts found", list != nullptr && facts != nullptr);
  if (list == nullptr || facts == nullptr) return 1;
  Settle(viewer);
  const std::wstring before = Visible(viewer);
  const auto post = [&](HWND to, UINT key) {
    ::PostMessageW(to, WM_KEYDOWN, key, 1);
    ::PostMessageW(to, WM_KEYUP, key, 0xC0000001);
    Settle(viewer);
  };
  post(list, VK_HOME);
  const LRESULT first = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
  post(list, VK_END);
  const LRESULT last = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
  const LRESULT rows = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  Check("control keys: Home and End move in the thread list", first == 0 && last == rows - 1 && rows > 1,
        std::to_string(first) + ", " + std::to_string(last) + " of " + std::to_string(rows));
  post(facts, VK_HOME);
  post(facts, VK_END);
  const LRESULT fact = ::SendMessageW(facts, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
  const LRESULT facts_rows = ::SendMessageW(facts, LVM_GETITEMCOUNT, 0, 0);
  Check("control keys: End moves to the last row of the facts", fact == facts_rows - 1 && facts_rows > 1,
        std::to_string(fact) + " of " + std::to_string(facts_rows));
  const std::wstring after = Visible(viewer);
  Check("control keys: the stitch player and the view stay as they were", after == before,
        Utf8(before) + " -> " + Utf8(after));
  return 0;
}

// Posts a key whose effect shows only in the view (F5), and waits until it
// is done.
int Press(const std::wstring& name, UINT key) {
  const HWND viewer = WaitForViewer(name);
  Check("press: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  const HWND view = Child(viewer, kViewClass);
  ::PostMessageW(view, WM_KEYDOWN, key, 1);
  ::PostMessageW(view, WM_KEYUP, key, 0xC0000001);
  Settle(viewer);
  return 0;
}

// A menu command, as a click on its item sends it.
int Command(const std::wstring& name, WORD id) {
  const HWND viewer = WaitForViewer(name);
  Check("command: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  ::PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  Settle(viewer);
  return 0;
}

int Pointer(const std::wstring& name, int x, int y) {
  const HWND viewer = WaitForViewer(name);
  Check("pointer: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  const HWND view = Child(viewer, kViewClass);
  const std::wstring before = Visible(viewer);
  ::PostMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (Visible(viewer) == before && std::chrono::steady_clock::now() < until) ::Sleep(5);
  // The status line's texts, the pointer's being the one with "X ".
  for (HWND child = ::FindWindowExW(viewer, nullptr, L"Static", nullptr); child != nullptr;
       child = ::FindWindowExW(viewer, child, L"Static", nullptr)) {
    const std::wstring text = WindowText(child);
    if (text.rfind(L"X ", 0) == 0) std::printf("pointer %s\n", Utf8(text).c_str());
  }
  return 0;
}

// The first visible top-level window that `match` accepts, once there is one.
template <typename Match>
HWND WaitForWindow(Match match) {
  struct Search {
    Match* match;
    HWND found = nullptr;
  } search{&match};
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (!::IsWindowVisible(window) || !(*s->match)(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    ::Sleep(100);
  }
  return nullptr;
}

int Location(const std::wstring& name, const std::wstring& folder) {
  const HWND viewer = WaitForViewer(name);
  Check("location: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  DWORD viewer_process = 0;
  ::GetWindowThreadProcessId(viewer, &viewer_process);
  ::PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(kFileLocationCommand, 0), 0);
  const HWND found = WaitForWindow([&](HWND window) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    return owner != viewer_process && WindowText(window).find(folder) != std::wstring::npos;
  });
  Check("File > Open file location: a window of the design's folder opens", found != nullptr);
  if (found != nullptr) {
    std::printf("location %s: %s\n", Utf8(ClassOf(found)).c_str(), Utf8(WindowText(found)).c_str());
    // Closed again before anything else is looked at: it may cover the viewer.
    ::PostMessageW(found, WM_CLOSE, 0, 0);
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (::IsWindow(found) && ::IsWindowVisible(found) && std::chrono::steady_clock::now() < until) ::Sleep(100);
  }
  return 0;
}

int Seek(const std::wstring& name, int position) {
  const HWND viewer = WaitForViewer(name);
  const HWND slider = viewer != nullptr ? Child(viewer, TRACKBAR_CLASSW) : nullptr;
  Check("seek: the stitch player's slider found", slider != nullptr);
  if (slider == nullptr) return 1;
  // What a drag leaves: the new position, then the notification.
  ::SendMessageW(slider, TBM_SETPOS, TRUE, position);
  ::SendMessageW(viewer, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
  Settle(viewer);
  return 0;
}

void Click(HWND window, int x, int y);

int Choose(const std::wstring& name, int row) {
  const HWND viewer = WaitForViewer(name);
  const HWND list = viewer != nullptr ? Child(viewer, L"ListBox") : nullptr;
  Check("choose: the thread list found", list != nullptr);
  if (list == nullptr) return 1;
  Settle(viewer);
  const int height = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  Click(list, 30, (row - top) * height + height / 2);
  const std::wstring before = Visible(viewer);
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (Visible(viewer) == before && std::chrono::steady_clock::now() < until) ::Sleep(10);
  Settle(viewer);
  std::printf("shown %s\n", Utf8(Visible(viewer)).c_str());
  std::printf("row %ld\n", static_cast<long>(::SendMessageW(list, LB_GETCURSEL, 0, 0)));
  return 0;
}

// The longest the window takes to answer a message, and to paint, over
// `span`; `drawing` becomes true when the worker is seen drawing.
std::pair<long long, long long> Latency(HWND viewer, std::chrono::milliseconds span, bool& drawing) {
  long long answer = 0;
  long long paint = 0;
  const HWND view = Child(viewer, kViewClass);
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    drawing = drawing || Drawing(viewer);
    auto start = std::chrono::steady_clock::now();
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(viewer, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    answer = std::max<long long>(answer, std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start).count());
    start = std::chrono::steady_clock::now();
    ::RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ::SendMessageTimeoutW(viewer, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    paint = std::max<long long>(paint, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start).count());
    ::Sleep(20);
  }
  return {answer, paint};
}

// Zoom steps of a design that takes long to draw: the window answers and
// paints while the worker draws, and the last step's view comes.
int Responsive(const std::wstring& name, int steps) {
  const HWND viewer = WaitForViewer(name);
  Check("responsive: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  const HWND view = Child(viewer, kViewClass);
  // The first view drawn.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Drawing(viewer) && std::chrono::steady_clock::now() < until) ::Sleep(50);
  long long answer = 0;
  long long paint = 0;
  bool seen_drawing = false;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    ::PostMessageW(view, WM_KEYDOWN, VK_ADD, 1);
    ::PostMessageW(view, WM_KEYUP, VK_ADD, 0xC0000001);
    const auto [a, p] = Latency(viewer, std::chrono::milliseconds(400), seen_drawing);
    answer = std::max(answer, a);
    paint = std::max(paint, p);
  }
  until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Drawing(viewer) && std::chrono::steady_clock::now() < until) ::Sleep(20);
  const long long total =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::printf("responsive: %d zoom steps in %lld ms; the window answered within %lld ms and painted within %lld ms\n",
              steps, total, answer, paint);
  Check("responsive: the view is drawn off the window's thread (\"Drawing...\" shown meanwhile)", seen_drawing);
  constexpr long long kAnswerLimitMs = 250;
  Check("responsive: the window answers while the view is drawn", answer < kAnswerLimitMs, std::to_string(answer) + " ms");
  Check("responsive: the window paints while the view is drawn", paint < kAnswerLimitMs, std::to_string(paint) + " ms");
  Check("responsive: the last step's view is drawn", !Drawing(viewer), Utf8(Visible(viewer)));
  Settle(viewer);
  return 0;
}

int Size(const std::wstring& name, int width, int height) {
  const HWND viewer = WaitForViewer(name);
  Check("size: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  ::SetWindowPos(viewer, nullptr, 0, 0, width, height, SWP_NOZORDER);
  Settle(viewer);
  RECT window{};
  ::GetWindowRect(viewer, &window);
  std::printf("window %ld x %ld\n", window.right - window.left, window.bottom - window.top);
  return 0;
}

// The viewer in front, so that what SendInput types reaches it as a
// keyboard's keys do, with the modifiers' state.
bool BringToFront(HWND viewer) {
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < until) {
    ::SetForegroundWindow(viewer);
    if (::GetForegroundWindow() == viewer) return true;
    ::Sleep(50);
  }
  return false;
}

// Types a key with its modifiers held, as the keyboard does.
void Type(const std::vector<WORD>& modifiers, WORD key) {
  std::vector<INPUT> inputs;
  const auto add = [&](WORD vk, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  for (WORD modifier : modifiers) add(modifier, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) add(*it, KEYEVENTF_KEYUP);
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A click of the left button at (x, y) of `window`, as the mouse makes it.
void Click(HWND window, int x, int y) {
  POINT at{x, y};
  ::ClientToScreen(window, &at);
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((at.x * 65535LL + width / 2) / std::max(width - 1, 1));
    input.mi.dy = static_cast<LONG>((at.y * 65535LL + height / 2) / std::max(height - 1, 1));
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  ::SendInput(3, inputs, sizeof(INPUT));
}

// The zoom text's percentage ("Fit 100%" or "125%"); 0 without one.
long ZoomPercent(HWND viewer) {
  for (HWND child = ::FindWindowExW(viewer, nullptr, L"Static", nullptr); child != nullptr;
       child = ::FindWindowExW(viewer, child, L"Static", nullptr)) {
    const std::wstring text = WindowText(child);
    if (text.empty() || text.back() != L'%') continue;
    const std::size_t digits = text.find_last_not_of(L"0123456789", text.size() - 2);
    return std::wcstol(text.c_str() + (digits == std::wstring::npos ? 0 : digits + 1), nullptr, 10);
  }
  return 0;
}

// The zoom keys of the shared command table, typed with their modifiers
// into the real window: each changes the zoom its way.
int Keyboard(const std::wstring& name) {
  const HWND viewer = WaitForViewer(name);
  Check("keyboard: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  Check("keyboard: the viewer in front", BringToFront(viewer));
  if (HWND view = Child(viewer, kViewClass)) ::PostMessageW(view, WM_LBUTTONUP, 0, 0);
  Settle(viewer);
  struct Chord {
    const char* name;
    std::vector<WORD> modifiers;
    WORD key;
    int direction;  // +1 zooms in, -1 out, 0 back to Fit
  };
  const Chord chords[] = {
      {"Ctrl++ (Ctrl+Shift+=)", {VK_CONTROL, VK_SHIFT}, VK_OEM_PLUS, 1},
      {"Ctrl+-", {VK_CONTROL}, VK_OEM_MINUS, -1},
      {"+ alone (Shift+=)", {VK_SHIFT}, VK_OEM_PLUS, 1},
      {"- alone", {}, VK_OEM_MINUS, -1},
      {"Ctrl+=", {VK_CONTROL}, VK_OEM_PLUS, 1},
      {"= alone", {}, VK_OEM_PLUS, 1},
      {"Ctrl+0", {VK_CONTROL}, '0', 0},
  };
  for (const Chord& chord : chords) {
    const long before = ZoomPercent(viewer);
    Type(chord.modifiers, chord.key);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ZoomPercent(viewer) == before && std::chrono::steady_clock::now() < until) ::Sleep(10);
    Settle(viewer);
    const long after = ZoomPercent(viewer);
    const bool right = chord.direction > 0 ? after > before : chord.direction < 0 ? after < before : after != before;
    Check(std::string("keyboard: ") + chord.name + " zooms " + (chord.direction > 0 ? "in" : chord.direction < 0 ? "out" : "to Fit"),
          right && before > 0, std::to_string(before) + "% -> " + std::to_string(after) + "%");
  }
  return 0;
}

// The facts as a user copies them: a click on the table, Ctrl+A, Ctrl+C.
int Facts(const std::wstring& name) {
  const HWND viewer = WaitForViewer(name);
  const HWND facts = viewer != nullptr ? Child(viewer, WC_LISTVIEWW) : nullptr;
  Check("facts: the facts table found", facts != nullptr);
  if (facts == nullptr) return 1;
  Check("facts: two columns, labels and values",
        ::SendMessageW(facts, LVM_GETCOLUMNWIDTH, 0, 0) > 0 && ::SendMessageW(facts, LVM_GETCOLUMNWIDTH, 1, 0) > 0 &&
            ::SendMessageW(facts, LVM_GETCOLUMNWIDTH, 2, 0) == 0);
  std::printf("columns %ld %ld\n", static_cast<long>(::SendMessageW(facts, LVM_GETCOLUMNWIDTH, 0, 0)),
              static_cast<long>(::SendMessageW(facts, LVM_GETCOLUMNWIDTH, 1, 0)));
  BringToFront(viewer);
  // A click on the first row gives the table the focus.
  Click(facts, 20, 5);
  Settle(viewer);
  if (::OpenClipboard(nullptr)) {
    ::EmptyClipboard();
    ::CloseClipboard();
  }
  Type({VK_CONTROL}, 'A');
  Settle(viewer);
  Type({VK_CONTROL}, 'C');
  Settle(viewer);
  std::wstring text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.empty() && std::chrono::steady_clock::now() < until) {
    if (::IsClipboardFormatAvailable(CF_UNICODETEXT) && ::OpenClipboard(nullptr)) {
      if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
      }
      ::CloseClipboard();
    }
    if (text.empty()) ::Sleep(50);
  }
  const LRESULT rows = ::SendMessageW(facts, LVM_GETITEMCOUNT, 0, 0);
  Check("facts: Ctrl+C copies every selected row as a line", rows > 0 &&
        std::count(text.begin(), text.end(), L'\n') == rows, std::to_string(rows) + " rows");
  Check("facts: Ctrl+C copies text, not the picture", !::IsClipboardFormatAvailable(::RegisterClipboardFormatW(L"PNG")));
  for (wchar_t& c : text) {
    if (c == L'\r') c = L' ';
  }
  std::printf("facts %s\nend facts\n", Utf8(text).c_str());
  return 0;
}

// A dialog of the viewer's process with this title, once it is shown.
HWND WaitForDialog(DWORD process, const std::wstring& title) {
  return WaitForWindow([&](HWND window) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    return owner == process && ClassOf(window) == L"#32770" && WindowText(window) == title;
  });
}

int Save(const std::wstring& name, const fs::path& out) {
  const HWND viewer = WaitForViewer(name);
  Check("save: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  DWORD process = 0;
  ::GetWindowThreadProcessId(viewer, &process);
  ::PostMessageW(viewer, WM_COMMAND, MAKEWPARAM(kSavePngCommand, 0), 0);
  const HWND file_dialog = WaitForDialog(process, L"Save picture as PNG");
  Check("save: the save dialog opens", file_dialog != nullptr);
  if (file_dialog == nullptr) return 1;
  // The file name box of the dialog, then its Save button.
  constexpr int kFileNameCombo = 0x47c;
  constexpr int kFileNameEdit = 0x480;
  HWND box = ::GetDlgItem(file_dialog, kFileNameCombo);
  if (box == nullptr) box = ::GetDlgItem(file_dialog, kFileNameEdit);
  Check("save: the file name box found", box != nullptr);
  if (box == nullptr) return 1;
  ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(out.c_str()));
  ::PostMessageW(file_dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  const HWND size_dialog = WaitForDialog(process, L"Picture size");
  Check("save: the picture size dialog opens", size_dialog != nullptr);
  if (size_dialog == nullptr) return 1;
  // The view's size is the default.
  ::PostMessageW(size_dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (!fs::exists(out) && std::chrono::steady_clock::now() < until) ::Sleep(100);
  Settle(viewer);
  Check("save: the PNG is written", fs::exists(out));
  return 0;
}

int Copy(const std::wstring& name, const fs::path& out) {
  const HWND viewer = WaitForViewer(name);
  Check("copy: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(viewer, WM_COMMAND, MAKEWPARAM(kCopyCommand, 0), 0, SMTO_NORMAL, 30000, &ignored);
  bool opened = false;
  for (int i = 0; i < 50 && !(opened = ::OpenClipboard(nullptr)); ++i) ::Sleep(100);
  Check("copy: the clipboard opens", opened);
  if (!opened) return 1;
  // The PNG, for the run script to compare with fenwix-preview --view.
  const UINT png_format = ::RegisterClipboardFormatW(L"PNG");
  if (HANDLE png = ::GetClipboardData(png_format)) {
    const auto* bytes = static_cast<const char*>(::GlobalLock(png));
    std::ofstream(out, std::ios::binary).write(bytes, static_cast<std::streamsize>(::GlobalSize(png)));
    ::GlobalUnlock(png);
  }
  Check("copy: a PNG on the clipboard", fs::exists(out));
  // A 32-bit bitmap whose header announces its alpha channel. (Wine hands
  // another process this format with every alpha byte 0, whatever was put
  // there, so the pixels' transparency is checked through the PNG.)
  std::string what = "no CF_DIBV5";
  bool announced = false;
  if (HANDLE dib = ::GetClipboardData(CF_DIBV5)) {
    const auto* header = static_cast<const BITMAPV5HEADER*>(::GlobalLock(dib));
    what = std::to_string(header->bV5BitCount) + " bits, alpha mask " + std::to_string(header->bV5AlphaMask);
    announced = header->bV5BitCount == 32 && header->bV5AlphaMask == 0xFF000000u;
    ::GlobalUnlock(dib);
  }
  Check("copy: a 32-bit bitmap with an alpha channel on the clipboard", announced, what);
  Check("copy: a plain bitmap for other programs", ::IsClipboardFormatAvailable(CF_DIB) != 0);
  ::CloseClipboard();
  return 0;
}

struct Usage {
  std::uint64_t private_bytes = 0;
  std::uint32_t handles = 0;
  std::uint32_t gdi_objects = 0;
};

Usage Measure(HWND viewer, HANDLE process) {
  Usage usage;
  static const UINT counts_message = ::RegisterWindowMessageW(kCountsMessage);
  DWORD_PTR counts = 0;
  ::SendMessageTimeoutW(viewer, counts_message, 0, 0, SMTO_NORMAL, 30000, &counts);
  usage.handles = static_cast<std::uint32_t>(counts & 0xFFFFFFFFu);
  usage.gdi_objects = static_cast<std::uint32_t>(static_cast<std::uint64_t>(counts) >> 32);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    usage.private_bytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  }
  return usage;
}

int Browse(const std::wstring& name, int count) {
  const HWND viewer = WaitForViewer(name);
  Check("browse: viewer found", viewer != nullptr);
  if (viewer == nullptr) return 1;
  DWORD id = 0;
  ::GetWindowThreadProcessId(viewer, &id);
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  // The smallest window the viewer allows: the same work a design, fewer pixels to draw.
  ::SetWindowPos(viewer, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Settle(viewer);
  // A first stretch settles what the program allocates once (caches,
  // the heap's own growth); the rest must leave it as it is.
  const int warm_up = std::min(count / 10, 50);
  Usage before;
  std::wstring title;
  int moved = 0;
  for (int i = 0; i < count; ++i) {
    if (i == warm_up) before = Measure(viewer, process);
    const std::wstring previous = WindowText(viewer);
    PressKey(viewer, VK_NEXT);
    title = WindowText(viewer);
    if (title != previous) ++moved;
  }
  const Usage after = Measure(viewer, process);
  ::CloseHandle(process);
  std::printf("browse: %d designs, title \"%s\"\n", moved, Utf8(title).c_str());
  std::printf("browse: private bytes %llu -> %llu, handles %u -> %u, GDI objects %u -> %u\n",
              static_cast<unsigned long long>(before.private_bytes), static_cast<unsigned long long>(after.private_bytes),
              before.handles, after.handles, before.gdi_objects, after.gdi_objects);
  Check("browse: every Page Down opened the next design", moved == count, std::to_string(moved) + " of " +
                                                                               std::to_string(count));
  Check("browse: counts readable", before.handles > 0 && before.gdi_objects > 0 && before.private_bytes > 0);
  Check("browse: GDI objects flat", after.gdi_objects <= before.gdi_objects + 2,
        std::to_string(before.gdi_objects) + " -> " + std::to_string(after.gdi_objects));
  Check("browse: handles flat", after.handles <= before.handles + 2,
        std::to_string(before.handles) + " -> " + std::to_string(after.handles));
  // A leak of one view-sized picture or design a step would be hundreds of megabytes.
  constexpr std::uint64_t kMemorySlack = 16ull << 20;
  Check("browse: memory flat", after.private_bytes <= before.private_bytes + kMemorySlack,
        std::to_string(before.private_bytes >> 10) + " KB -> " + std::to_string(after.private_bytes >> 10) + " KB");
  return 0;
}

int Close() {
  std::vector<HANDLE> processes;
  for (HWND viewer : ViewerWindows()) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(viewer, &id);
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id)) processes.push_back(process);
    ::PostMessageW(viewer, WM_CLOSE, 0, 0);
  }
  bool ended = true;
  for (HANDLE process : processes) {
    ended = ::WaitForSingleObject(process, 20000) == WAIT_OBJECT_0 && ended;
    ::CloseHandle(process);
  }
  Check("close: every viewer ends when its window closes", ended);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fenwix_viewer_test PHASE ARGS...\n");
    return 2;
  }
  const std::wstring phase = argv[1];
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const auto arg = [&](int i) { return i < argc ? std::wstring(argv[i]) : std::wstring(); };
  if (phase == L"installed") {
    Installed(arg(2));
  } else if (phase == L"foreign") {
    Foreign(arg(2));
  } else if (phase == L"invoke") {
    Invoke(arg(2), arg(3) != L"nowait");
  } else if (phase == L"window") {
    Window(arg(2));
  } else if (phase == L"key") {
    Key(arg(2), static_cast<UINT>(std::stoul(arg(3), nullptr, 0)));
  } else if (phase == L"press") {
    Press(arg(2), static_cast<UINT>(std::stoul(arg(3), nullptr, 0)));
  } else if (phase == L"command") {
    Command(arg(2), static_cast<WORD>(std::stoul(arg(3), nullptr, 0)));
  } else if (phase == L"pointer") {
    Pointer(arg(2), std::stoi(arg(3)), std::stoi(arg(4)));
  } else if (phase == L"location") {
    Location(arg(2), arg(3));
  } else if (phase == L"controlkeys") {
    ControlKeys(arg(2));
  } else if (phase == L"seek") {
    Seek(arg(2), std::stoi(arg(3)));
  } else if (phase == L"choose") {
    Choose(arg(2), std::stoi(arg(3)));
  } else if (phase == L"responsive") {
    Responsive(arg(2), std::stoi(arg(3)));
  } else if (phase == L"size") {
    Size(arg(2), std::stoi(arg(3)), std::stoi(arg(4)));
  } else if (phase == L"keyboard") {
    Keyboard(arg(2));
  } else if (phase == L"facts") {
    Facts(arg(2));
  } else if (phase == L"save") {
    Save(arg(2), arg(3));
  } else if (phase == L"copy") {
    Copy(arg(2), arg(3));
  } else if (phase == L"browse") {
    Browse(arg(2), std::stoi(arg(3)));
  } else if (phase == L"close") {
    Close();
  } else {
    std::fprintf(stderr, "unknown phase\n");
    return 2;
  }
  ::CoUninitialize();
  std::printf("phase %s: %d passed, %d failed\n", Utf8(phase).c_str(), tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}
