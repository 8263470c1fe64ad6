// End-to-end test of FENWIXCH.dll's preview handler and property handler,
// driven through COM under Wine as Explorer's preview host and property
// system drive them.
//
// Usage: fenwix_pane_test PHASE WORK APP
//   properties  headless: the registration of both classes, and the property
//               handler for every design listed in WORK\properties.list
//               against WORK\expected\NAME.props (from fenwix-preview --json)
//   pane        under a display: the preview handler in a real window,
//               captured into WORK\pane\*.bgr with what the window shows
//               listed in WORK\pane\*.txt (tests/windows/panecheck.py compares
//               them with fenwix-preview --view); the documented contract;
//               1,000 previews with flat memory and handles
// Prints one "PASS name" or "FAIL name: why" line per check.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <propkey.h>
#include <propsys.h>
#include <propvarutil.h>
#include <psapi.h>
#include <shlwapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "stitch/formatcode.h"

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using namespace fenwix::wintest;

// The identifiers as published, spelled out here rather than taken from the DLL's sources.
constexpr wchar_t kPreviewHandlerClsid[] = L"{CAA5D902-59DF-4EE8-B539-046223F849F0}";
// The property handler's class, registered as an in-process server of the same DLL as the preview
// handler.
constexpr wchar_t kPropertyHandlerClsid[] = L"{A2079DAF-CBE0-4976-AC93-A6E2D2D72C9C}";
// The AppID expected under the preview handler's CLSID key; CheckRegistration compares it without
// regard to case.
constexpr wchar_t kPreviewHostAppId[] = L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";
// Property ids 2 to 7 of this set are the six design figures read below; with System.Comment they
// make the seven properties every store must report.
constexpr GUID kDesignFmtid = {0xFCEA6706, 0xA6DA, 0x4B9E, {0xB5, 0x4B, 0xD0, 0xB9, 0xF7, 0x66, 0xAB, 0x73}};
const PROPERTYKEY kWidth{kDesignFmtid, 2};
const PROPERTYKEY kHeight{kDesignFmtid, 3};
const PROPERTYKEY kStitches{kDesignFmtid, 4};
const PROPERTYKEY kThreadChanges{kDesignFmtid, 5};
const PROPERTYKEY kColors{kDesignFmtid, 6};
const PROPERTYKEY kFormat{kDesignFmtid, 7};

// The pane's child windows (control identifiers the handler documents).
constexpr int kPictureId = 100;
// The text lines take ids 101 to 104, one per line of the menu.
constexpr int kFirstLineId = 101;
constexpr int kLineCount = 4;
// Swatches take ids 200 to 455; the id just past them, 456, is where the summary line is looked
// for when a design has more blocks than swatches.
constexpr int kFirstSwatchId = 200;
constexpr int kMaxSwatches = 256;

// Parses the brace-wrapped text form into a CLSID for CoCreateInstance; the CLSID starts zeroed.
CLSID ClassId(const wchar_t* text) {
  CLSID clsid{};
  ::CLSIDFromString(text, &clsid);
  return clsid;
}

// Reads a REG_SZ value under HKEY_CLASSES_ROOT, the key's default value when value is null; any
// failure, such as a missing key or a value too long for the buffer, gives nullopt so callers can
// use value_or.
std::optional<std::wstring> RegistryText(const std::wstring& key, const wchar_t* value = nullptr) {
  wchar_t text[1024] = {};
  // The size passed is one character short of the buffer, so the zero-filled last character always
  // ends the string even when the stored value has no terminator.
  DWORD size = sizeof text - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(text);
}

// Opens the design as a read-only IStream, as a host that gives streams would; resetting first
// means a failed open leaves stream null, which every caller tests before use.
void FileStream(const fs::path& design, ComPtr<IStream>& stream) {
  stream.Reset();
  ::SHCreateStreamOnFileEx(design.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                           reinterpret_cast<IStream**>(stream.Out()));
}

// Parses KEY=VALUE lines into a map: the split is at the first '=', so values may hold '='; lines
// without '=' are skipped, a trailing CR from CRLF files is dropped, and a repeated key keeps its
// last value.
std::map<std::string, std::string> ReadPairs(const fs::path& path) {
  std::map<std::string, std::string> pairs;
  std::istringstream in(ReadBytes(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) pairs[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return pairs;
}

// ---------------------------------------------------------------------------
// Phase "properties"

void CheckRegistration() {
  // Both classes must be in-process servers of the DLL with the Apartment model, matching the
  // apartment-threaded COM that wmain sets up.
  for (const wchar_t* id : {kPreviewHandlerClsid, kPropertyHandlerClsid}) {
    const std::wstring key = std::wstring(L"CLSID\\") + id;
    const std::string name = "registration " + Utf8(id);
    Check(name + ": InprocServer32 names the DLL",
          RegistryText(key + L"\\InprocServer32").value_or(L"").find(L"FENWIXCH.dll") != std::wstring::npos);
    Check(name + ": apartment threaded",
          RegistryText(key + L"\\InprocServer32", L"ThreadingModel").value_or(L"") == L"Apartment");
  }
  // The AppID chooses the surrogate process that loads the preview handler; a missing value is
  // reported as (none).
  const auto app_id = RegistryText(std::wstring(L"CLSID\\") + kPreviewHandlerClsid, L"AppID");
  Check("registration: the preview handler runs in the shell's 64-bit preview host",
        app_id && _wcsicmp(app_id->c_str(), kPreviewHostAppId) == 0, Utf8(app_id.value_or(L"(none)")));
}

// What OpenStore gives back: initialized starts as E_FAIL so a store whose Initialize was never
// reached still reads as failed, while store may be set even when Initialize failed.
struct PropertyStore {
  ComPtr<IPropertyStore> store;
  HRESULT initialized = E_FAIL;
};

// Creates the property handler and initialises it from a path through IInitializeWithFile or from
// a stream through IInitializeWithStream, then asks for IPropertyStore whatever Initialize
// returned, so callers can look at a store that refused its design.
void OpenStore(PropertyStore& out, const fs::path& design, bool from_path, DWORD mode = STGM_READ) {
  ComPtr<IInitializeWithStream> with_stream;
  HRESULT created = ::CoCreateInstance(ClassId(kPropertyHandlerClsid), nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IInitializeWithStream, with_stream.Out());
  if (FAILED(created)) {
    out.initialized = created;
    return;
  }
  if (from_path) {
    ComPtr<IInitializeWithFile> with_file;
    with_stream->QueryInterface(IID_IInitializeWithFile, with_file.Out());
    // A handler without IInitializeWithFile is recorded as E_NOINTERFACE instead of being called
    // through a null pointer.
    out.initialized = with_file.p != nullptr ? with_file->Initialize(design.c_str(), mode) : E_NOINTERFACE;
  } else {
    ComPtr<IStream> stream;
    FileStream(design, stream);
    out.initialized = stream.p != nullptr ? with_stream->Initialize(stream.p, mode) : E_FAIL;
  }
  with_stream->QueryInterface(IID_IPropertyStore, out.store.Out());
}

// One property read back: number holds VT_R8 and VT_UI4 values, text holds VT_LPWSTR, and any
// other type leaves both at their defaults with only type set.
struct Value {
  VARTYPE type = VT_EMPTY;
  double number = 0;
  std::wstring text;
};

// A failed GetValue leaves type at VT_EMPTY, the same as a property the store does not have.
Value Get(IPropertyStore* store, const PROPERTYKEY& key) {
  Value value;
  PROPVARIANT variant;
  ::PropVariantInit(&variant);
  if (SUCCEEDED(store->GetValue(key, &variant))) {
    value.type = variant.vt;
    if (variant.vt == VT_R8) value.number = variant.dblVal;
    if (variant.vt == VT_UI4) value.number = variant.ulVal;
    // The string is copied into value.text before PropVariantClear below frees pwszVal.
    if (variant.vt == VT_LPWSTR && variant.pwszVal != nullptr) value.text = variant.pwszVal;
  }
  ::PropVariantClear(&variant);
  return value;
}

// The values of one design against fenwix-preview --json's, types included.
void CheckDesignProperties(const fs::path& design, const fs::path& expected, bool from_path) {
  const std::string name = "properties " + Utf8(design.filename().native()) + (from_path ? " (path)" : " (stream)");
  // The expected file holds the --json figures as KEY=VALUE lines, read once and shared by every
  // comparison below.
  const auto want = ReadPairs(expected);
  PropertyStore opened;
  OpenStore(opened, design, from_path);
  if (opened.initialized != S_OK || opened.store.p == nullptr) {
    return Check(name + ": Initialize", false, Hex(opened.initialized));
  }
  std::string why;
  // Compares one numeric property with the expected figure divided by scale: with scale 10, an
  // expected width of 1234 must read back as VT_R8 123.4 within 1e-9; a mismatch is appended to
  // why, so one Check reports every wrong property at once.
  const auto number = [&](const char* what, const PROPERTYKEY& key, VARTYPE type, double scale) {
    const Value got = Get(opened.store.p, key);
    const double wanted = std::stod(want.count(what) ? want.at(what) : "nan") / scale;
    if (got.type != type || std::fabs(got.number - wanted) > 1e-9) {
      why += std::string(" ") + what + ": type " + std::to_string(got.type) + " value " + std::to_string(got.number) +
             ", expected " + std::to_string(wanted);
    }
  };
  number("width", kWidth, VT_R8, 10.0);
  number("height", kHeight, VT_R8, 10.0);
  number("stitches", kStitches, VT_UI4, 1.0);
  number("thread_changes", kThreadChanges, VT_UI4, 1.0);
  number("colors", kColors, VT_UI4, 1.0);
  // The format's name as the engine's format table gives it for the code --json prints.
  const fenwix::DesignFormat* format = fenwix::FindDesignFormat(
      static_cast<fenwix::FormatCode>(std::stoi(want.count("format") ? want.at("format") : "0")));
  // A format code that is absent (read as 0) or not in the engine's table gives a null format,
  // which also counts as a mismatch.
  const Value format_name = Get(opened.store.p, kFormat);
  if (format == nullptr || format_name.type != VT_LPWSTR ||
      format_name.text != Wide(std::string(format->name))) {
    why += " format: \"" + Utf8(format_name.text) + "\"";
  }
  // The menu's size and colour lines, for hosts that show only System.Comment.
  const Value comment = Get(opened.store.p, PKEY_Comment);
  const std::wstring wanted_comment = Wide(want.count("line2") ? want.at("line2") : "") + L"\r\n" +
                                      Wide(want.count("line3") ? want.at("line3") : "");
  if (comment.type != VT_LPWSTR || comment.text != wanted_comment) why += " comment: \"" + Utf8(comment.text) + "\"";
  DWORD count = 0;
  opened.store->GetCount(&count);
  // Six properties in the design's own set plus System.Comment make seven; any other count is
  // reported.
  if (count != 7) why += " count " + std::to_string(count);
  Check(name + ": the figures of fenwix-preview --json, numbers as numbers", why.empty(), why);
}

// Checks the store's read-only rules on a good design opened from a stream, and how both kinds of
// initialisation fail on a broken design.
void CheckPropertyContract(const fs::path& good, const fs::path& broken) {
  PropertyStore opened;
  OpenStore(opened, good, false);
  if (opened.store.p == nullptr) return Check("property store: created", false);
  PROPVARIANT value;
  ::InitPropVariantFromUInt32(1, &value);
  CheckResult("property store: SetValue is refused", opened.store->SetValue(kStitches, value), STG_E_ACCESSDENIED);
  CheckResult("property store: SetValue of System.Comment is refused", opened.store->SetValue(PKEY_Comment, value),
              STG_E_ACCESSDENIED);
  CheckResult("property store: Commit is refused", opened.store->Commit(), STG_E_ACCESSDENIED);
  ::PropVariantClear(&value);
  ComPtr<IPropertyStoreCapabilities> capabilities;
  // IsPropertyWritable must answer S_FALSE, not an error, for a design property and for
  // System.Comment; a store without the interface fails the check.
  opened.store->QueryInterface(IID_IPropertyStoreCapabilities, capabilities.Out());
  Check("property store: no property is writable",
        capabilities.p != nullptr && capabilities->IsPropertyWritable(kStitches) == S_FALSE &&
            capabilities->IsPropertyWritable(PKEY_Comment) == S_FALSE);
  PROPERTYKEY key{};
  // The seven properties sit at indices 0 to 6, so 7 is the first index past the end.
  CheckResult("property store: GetAt past the end", opened.store->GetAt(7, &key), E_INVALIDARG);
  // System.Title is not among the seven, so reading it must give VT_EMPTY rather than an error.
  const Value unknown = Get(opened.store.p, PKEY_Title);
  Check("property store: a property the design lacks is empty", unknown.type == VT_EMPTY);
  ComPtr<IInitializeWithStream> again;
  // The second Initialize goes to the store object that is already initialised, reached through
  // its IPropertyStore.
  opened.store->QueryInterface(IID_IInitializeWithStream, again.Out());
  ComPtr<IStream> stream;
  FileStream(good, stream);
  CheckResult("property store: a second Initialize is refused",
              again.p != nullptr && stream.p != nullptr ? again->Initialize(stream.p, STGM_READ) : E_FAIL,
              HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));

  PropertyStore for_writing;
  // Opened with STGM_READWRITE, Initialize itself must answer STG_E_ACCESSDENIED.
  OpenStore(for_writing, good, false, STGM_READWRITE);
  CheckResult("property store: opened for writing is refused", for_writing.initialized, STG_E_ACCESSDENIED);
  for (const bool from_path : {false, true}) {
    PropertyStore failed;
    OpenStore(failed, broken, from_path);
    // Starting at 99 makes a missing store fail the check, since only a GetCount that answers 0
    // passes.
    DWORD count = 99;
    if (failed.store.p != nullptr) failed.store->GetCount(&count);
    Check(std::string("property store: a broken design fails cleanly") + (from_path ? " (path)" : " (stream)"),
          failed.initialized == HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) && count == 0,
          Hex(failed.initialized) + ", " + std::to_string(count) + " properties");
  }
}

// Checks registration, then each design named in properties.list twice, from a stream under
// thumbs-alone against NAME.stream and from its path under thumbs against NAME.path, then the
// store's contract.
void PropertiesPhase(const fs::path& work) {
  CheckRegistration();
  std::istringstream list(ReadBytes(work / L"properties.list"));
  int designs = 0;
  for (std::string line; std::getline(list, line);) {
    // Blank lines, such as the one after a final newline, are skipped.
    if (line.empty()) continue;
    const fs::path name = Wide(line);
    CheckDesignProperties(work / L"thumbs-alone" / name, work / L"expected" / L"props" / (name.native() + L".stream"), false);
    CheckDesignProperties(work / L"thumbs" / name, work / L"expected" / L"props" / (name.native() + L".path"), true);
    ++designs;
  }
  // Without this, an empty or unreadable list would pass with no design checked.
  Check("properties: designs listed", designs > 0);
  CheckPropertyContract(work / L"designs" / L"flower.dst", work / L"designs" / L"broken.dst");
}

// ---------------------------------------------------------------------------
// Phase "pane"

// The host's frame, as the preview host gives one through the site: counts
// the keys the handler hands on.
class Frame final : public IPreviewHandlerFrame {
 public:
  // Counts TranslateAccelerator calls; CheckContract expects exactly one after it sends a single
  // key.
  int accelerators = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // Only IUnknown and IPreviewHandlerFrame are offered; the comma expression clears *object
    // before returning E_NOINTERFACE, as COM requires.
    if (iid != IID_IUnknown && iid != IID_IPreviewHandlerFrame) return *object = nullptr, E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // The count starts at 1 for the owner and never reaches a delete, so after the handler drops its
  // site references() must be back at 1.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack
  // A zeroed frame info gives the handler no accelerator table and an accelerator count of zero.
  HRESULT STDMETHODCALLTYPE GetWindowContext(PREVIEWHANDLERFRAMEINFO* info) override {
    if (info != nullptr) *info = {};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override {
    ++accelerators;
    return S_OK;
  }
  ULONG references() const { return references_; }

 private:
  ULONG references_ = 1;
};

// Dispatches every message queued for this thread and returns once the queue is empty, without
// waiting for more.
void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// The host's top-level window, where the pane goes.
HWND CreateHost(int width, int height) {
  // On a later call RegisterClassW fails because the class exists, and CreateWindowExW then uses
  // the class already registered.
  WNDCLASSW host_class{};
  host_class.lpfnWndProc = ::DefWindowProcW;
  host_class.hInstance = ::GetModuleHandleW(nullptr);
  host_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  host_class.lpszClassName = L"FenwixTestHost";
  ::RegisterClassW(&host_class);
  // AdjustWindowRect grows the rectangle by the frame and caption so the client area, where the
  // pane goes, is exactly width by height, for example 560 by 480.
  RECT frame{0, 0, width, height};
  ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  const HWND host = ::CreateWindowExW(0, L"FenwixTestHost", L"Preview pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      20, 20, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
  // Pumping lets the new window's creation and first paint messages be handled before a handler is
  // given it.
  Pump();
  return host;
}

// A preview handler with the HRESULT of its creation; created starts at E_FAIL so a creation never
// tried reads as failed.
struct Handler {
  ComPtr<IPreviewHandler> preview;
  HRESULT created = E_FAIL;
};

void CreatePreviewHandler(Handler& handler) {
  // Any handler held from before is released first.
  handler.preview.Reset();
  handler.created = ::CoCreateInstance(ClassId(kPreviewHandlerClsid), nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IPreviewHandler, handler.preview.Out());
}

// As Explorer's preview host gives the design: the shell item, which knows
// the design's folder and so its colour files.
HRESULT InitializeWithItem(IPreviewHandler* preview, const fs::path& design, DWORD mode = STGM_READ) {
  // mode is passed on to Initialize unchanged, so STGM_READWRITE tests the handler's refusal.
  ComPtr<IInitializeWithItem> init;
  preview->QueryInterface(IID_IInitializeWithItem, init.Out());
  ComPtr<IShellItem> item;
  ::SHCreateItemFromParsingName(design.c_str(), nullptr, IID_IShellItem, item.Out());
  // A missing interface and a shell item that could not be made both give E_FAIL.
  if (init.p == nullptr || item.p == nullptr) return E_FAIL;
  return init->Initialize(item.p, mode);
}

// The pane is found as the host's first direct child of the Static class; null means no pane is
// shown.
HWND FindPane(HWND host) { return ::FindWindowExW(host, nullptr, L"Static", nullptr); }

// At most 1023 characters are read; longer text is cut off.
std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

// Captures the host's client area (what the screen shows of it) into
// NAME.bgr and lists the pane's parts in NAME.txt, positions relative to
// the host's client area.
void Capture(HWND host, const fs::path& folder, const std::wstring& name, COLORREF background) {
  ::RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Painting is forced, pumped, given 200 ms and pumped again before the screen is read, so the
  // capture shows the finished paint.
  Pump();
  ::Sleep(200);
  Pump();
  RECT client{};
  ::GetClientRect(host, &client);
  const int width = client.right;
  const int height = client.bottom;
  // The client origin in screen coordinates, since the copy below reads from the whole screen's
  // DC.
  POINT origin{0, 0};
  ::ClientToScreen(host, &origin);
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so the first row of bits is the top row of the
  // client area.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // Each 32-bit pixel is stored as blue, green, red and an unused byte; the loop below keeps the
  // first three, so a 560 by 480 client gives 806,400 bytes.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  ::GdiFlush();
  std::string bgr;
  bgr.reserve(static_cast<std::size_t>(width) * height * 3);
  const auto* pixels = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < width * height; ++i) bgr.append(reinterpret_cast<const char*>(pixels + i * 4), 3);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  // The file holds only pixel bytes; its width and height are the first line of NAME.txt.
  std::ofstream(folder / (name + L".bgr"), std::ios::binary) << bgr;

  std::ostringstream list;
  // The list starts with the client size and the background as decimal red, green, blue, then one
  // line per visible part: kind, left, top, right, bottom in host client coordinates, and the
  // part's text.
  list << "size " << width << " " << height << "\n";
  list << "background " << int(GetRValue(background)) << " " << int(GetGValue(background)) << " "
       << int(GetBValue(background)) << "\n";
  const HWND pane = FindPane(host);
  const auto place = [&](const char* kind, HWND child) {
    // Missing or hidden parts are left out of the list.
    if (child == nullptr || !::IsWindowVisible(child)) return;
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&rect), 2);
    list << kind << " " << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom << " "
         << Utf8(Text(child)) << "\n";
  };
  if (pane != nullptr) {
    place("picture", ::GetDlgItem(pane, kPictureId));
    for (int i = 0; i < kLineCount; ++i) place("line", ::GetDlgItem(pane, kFirstLineId + i));
    // All 256 swatch ids are probed; ids with no window are skipped inside place.
    for (int i = 0; i < kMaxSwatches; ++i) place("swatch", ::GetDlgItem(pane, kFirstSwatchId + i));
  }
  std::ofstream(folder / (name + L".txt"), std::ios::binary) << list.str();
}

// Committed private memory (Wine leaves PrivateUsage at 0; PagefileUsage
// counts the same).
std::uint64_t PrivateBytes() {
  // The larger of the two counters is taken; a failed query gives 0, which CheckResources treats
  // as a failed measurement.
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
    return 0;
  }
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
}

// The table slot a new handle takes: freed slots are taken again first, so a
// later slot after many previews means handles were kept. (Wine answers 0
// to GetProcessHandleCount and GetGuiResources.)
UINT_PTR NextKernelHandle() {
  const HANDLE probe = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::CloseHandle(probe);
  // The value of the handle just closed is the slot the next new handle would take.
  return reinterpret_cast<UINT_PTR>(probe);
}
UINT_PTR NextGdiSlot() {
  const HBRUSH probe = ::CreateSolidBrush(0);
  ::DeleteObject(probe);
  // Only the low 16 bits, the handle's index in the GDI table, are compared.
  return reinterpret_cast<UINT_PTR>(probe) & 0xFFFF;
}
UINT_PTR NextUserSlot(HWND host) {
  // A hidden one-pixel Static child of the host, destroyed at once; its low 16 bits are compared
  // like the GDI slot.
  const HWND probe = ::CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 1, 1, host, nullptr, nullptr, nullptr);
  ::DestroyWindow(probe);
  return reinterpret_cast<UINT_PTR>(probe) & 0xFFFF;
}

// Steps one handler through the preview host's calls and its refusals; each step relies on the
// state left by the ones before, so the order here is part of the test.
void CheckContract(HWND host, const fs::path& design, Frame& frame) {
  Handler handler;
  CreatePreviewHandler(handler);
  if (FAILED(handler.created)) return Check("contract: handler created", false, Hex(handler.created));
  IPreviewHandler* preview = handler.preview.p;
  RECT rect{0, 0, 300, 200};
  CheckResult("contract: DoPreview before Initialize", preview->DoPreview(), E_UNEXPECTED);
  // Hosts take a stream first where a handler offers one, and a stream has
  // no folder: the colour files beside the design would not apply.
  ComPtr<IInitializeWithStream> with_stream;
  // The handler must not offer IInitializeWithStream at all, so hosts fall back to a path or a
  // shell item.
  CheckResult("contract: no initialisation with a stream",
              preview->QueryInterface(IID_IInitializeWithStream, with_stream.Out()), E_NOINTERFACE);
  ComPtr<IInitializeWithFile> with_file;
  CheckResult("contract: initialisation with a path", preview->QueryInterface(IID_IInitializeWithFile, with_file.Out()),
              S_OK);
  // A refused Initialize must leave the handler uninitialised, since the next Initialize must
  // succeed.
  CheckResult("contract: Initialize for writing is refused", InitializeWithItem(preview, design, STGM_READWRITE),
              STG_E_ACCESSDENIED);
  CheckResult("contract: Initialize with the shell item", InitializeWithItem(preview, design), S_OK);
  CheckResult("contract: a second Initialize is refused", InitializeWithItem(preview, design),
              HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
  // Initialised but with no window yet, DoPreview is still refused.
  CheckResult("contract: DoPreview without a window", preview->DoPreview(), E_UNEXPECTED);
  ComPtr<IObjectWithSite> with_site;
  preview->QueryInterface(IID_IObjectWithSite, with_site.Out());
  ComPtr<IUnknown> no_site;
  // Before any SetSite, GetSite must fail with E_FAIL.
  CheckResult("contract: GetSite without a site", with_site->GetSite(IID_IUnknown, no_site.Out()), E_FAIL);
  CheckResult("contract: SetSite", with_site->SetSite(&frame), S_OK);
  ComPtr<IPreviewHandlerFrame> site;
  Check("contract: GetSite gives the site back",
        SUCCEEDED(with_site->GetSite(IID_IPreviewHandlerFrame, site.Out())) && site.p == &frame);
  // Drops the reference GetSite added, so the frame's count can come back to 1 at the end.
  site.Reset();
  CheckResult("contract: SetWindow", preview->SetWindow(host, &rect), S_OK);
  ComPtr<IOleWindow> ole_window;
  preview->QueryInterface(IID_IOleWindow, ole_window.Out());
  HWND window = nullptr;
  Check("contract: GetWindow gives the host's window", ole_window.p != nullptr &&
                                                          ole_window->GetWindow(&window) == S_OK && window == host);
  CheckResult("contract: DoPreview", preview->DoPreview(), S_OK);
  const HWND pane = FindPane(host);
  CheckResult("contract: SetFocus", preview->SetFocus(), S_OK);
  HWND focused = nullptr;
  // The focus may be on the pane itself or on any window inside it.
  Check("contract: QueryFocus gives the window that has the focus",
        preview->QueryFocus(&focused) == S_OK && focused == ::GetFocus() && focused != nullptr &&
            (focused == pane || ::IsChild(pane, focused)));
  // A Tab key-down aimed at the host; the handler must pass it to the frame through the frame's
  // TranslateAccelerator.
  MSG key{host, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  CheckResult("contract: TranslateAccelerator hands the key to the host's frame", preview->TranslateAccelerator(&key),
              S_OK);
  Check("contract: the frame got the key", frame.accelerators == 1, std::to_string(frame.accelerators));
  // The host destroys the window it gave, then gives another.
  const HWND gone = CreateHost(300, 200);
  CheckResult("contract: SetWindow on a second window", preview->SetWindow(gone, &rect), S_OK);
  ::DestroyWindow(gone);
  Pump();
  CheckResult("contract: SetWindow after that window was destroyed", preview->SetWindow(host, &rect), S_OK);
  CheckResult("contract: DoPreview after that window was destroyed", preview->DoPreview(), S_OK);
  Check("contract: the pane is shown again in the window given last", FindPane(host) != nullptr);
  CheckResult("contract: Unload", preview->Unload(), S_OK);
  Check("contract: Unload destroys the pane", FindPane(host) == nullptr);
  // SetSite(nullptr) must release every reference the handler took; references() counts only
  // AddRef and Release calls.
  with_site->SetSite(nullptr);
  Check("contract: SetSite(nullptr) releases the site", frame.references() == 1,
        std::to_string(frame.references()) + " references");
}

// More blocks than swatches: the summary line follows the last swatch shown,
// and no room is kept for rows that stay empty.
void CheckManyBlocks(IPreviewHandler* preview, HWND host, const fs::path& design) {
  // Tall enough that all 256 swatches fit in fewer rows than half the pane.
  RECT rect{0, 0, 560, 1600};
  if (InitializeWithItem(preview, design) != S_OK || preview->SetWindow(host, &rect) != S_OK ||
      preview->DoPreview() != S_OK) {
    return Check("300 blocks: shown", false);
  }
  Pump();
  const HWND pane = FindPane(host);
  // Gives the child's screen rectangle, or an all-zero rectangle when the child is missing or
  // hidden; the host sits at y = 20, so bottom > 0 means shown.
  const auto place = [&](int id) {
    RECT at{};
    const HWND child = ::GetDlgItem(pane, id);
    if (child != nullptr && ::IsWindowVisible(child)) ::GetWindowRect(child, &at);
    return at;
  };
  // Counts shown swatches in a row from id 200: if all 256 are shown, last ends at 255 and the
  // last swatch is id 455.
  int last = -1;
  while (last + 1 < kMaxSwatches && place(kFirstSwatchId + last + 1).bottom > 0) ++last;
  // The summary line is id 456, just past the swatches.
  const RECT more = place(kFirstSwatchId + kMaxSwatches);
  const RECT swatch = last >= 0 ? place(kFirstSwatchId + last) : RECT{};
  Check("300 blocks: some swatches and a summary line", last >= 0 && more.bottom > 0,
        std::to_string(last + 1) + " swatches");
  // Both rectangles are in screen coordinates, so the summary's top must equal the last swatch's
  // bottom exactly.
  Check("300 blocks: the summary line right below the last swatch", more.top == swatch.bottom,
        "swatch ends at " + std::to_string(swatch.bottom) + ", the summary starts at " + std::to_string(more.top));
  preview->Unload();
}

// A design that cannot be shown in a very large pane: memory for its icon,
// not for the pane.
void CheckHugePane(IPreviewHandler* preview, HWND host, const fs::path& broken) {
  // A full 32-bit bitmap of this pane would take 8000 × 8000 × 4 = 256,000,000 bytes, far beyond
  // the 16 MiB allowed.
  RECT rect{0, 0, 8000, 8000};
  const std::uint64_t before = PrivateBytes();
  const bool shown = InitializeWithItem(preview, broken) == S_OK && preview->SetWindow(host, &rect) == S_OK &&
                     preview->DoPreview() == S_OK;
  ::UpdateWindow(host);
  Pump();
  const std::uint64_t after = PrivateBytes();
  // 16u << 20 is 16,777,216 bytes.
  constexpr std::uint64_t kSlack = 16u << 20;
  // The growth printed is clamped at zero, so memory that shrank does not wrap the unsigned
  // difference.
  Check("8000 x 8000 pane of a broken design: memory follows the icon drawn", shown && after <= before + kSlack,
        std::to_string((after - std::min(after, before)) >> 20) + " MB more");
  preview->Unload();
}

// 1,000 previews as the preview host makes them one after the other.
void CheckResources(HWND host, const std::vector<fs::path>& designs) {
  // Memory and slots are first measured after 100 previews, so growth during the first ones is not
  // counted against the handler.
  constexpr int kWarmUp = 100;
  constexpr int kPreviews = 1000;
  int failures = 0;
  std::uint64_t memory_before = 0;
  UINT_PTR handles_before = 0;
  UINT_PTR gdi_before = 0;
  UINT_PTR user_before = 0;
  RECT rect{0, 0, 320, 260};
  for (int i = 0; i < kPreviews; ++i) {
    if (i == kWarmUp) {
      memory_before = PrivateBytes();
      handles_before = NextKernelHandle();
      gdi_before = NextGdiSlot();
      user_before = NextUserSlot(host);
    }
    Handler handler;
  CreatePreviewHandler(handler);
    if (FAILED(handler.created)) {
      ++failures;
      continue;
    }
    // Designs are taken in turn: with three, preview i shows designs[i % 3].
    const fs::path& design = designs[static_cast<std::size_t>(i) % designs.size()];
    if (InitializeWithItem(handler.preview.p, design) != S_OK || handler.preview->SetWindow(host, &rect) != S_OK ||
        handler.preview->DoPreview() != S_OK) {
      ++failures;
    }
    if (i % 2 == 1) {  // half of them are simply released, as a closing host does
      handler.preview->Unload();
    }
    // Releasing the last reference must remove the pane, including for the even-numbered previews
    // that got no Unload.
    handler.preview.Reset();
    // Pumping lets each removed pane's messages be handled before the next handler starts.
    Pump();
  }
  const std::uint64_t memory_after = PrivateBytes();
  const UINT_PTR handles_after = NextKernelHandle();
  const UINT_PTR gdi_after = NextGdiSlot();
  const UINT_PTR user_after = NextUserSlot(host);
  Check("1,000 previews: all shown", failures == 0, std::to_string(failures) + " failed");
  Check("1,000 previews: no pane left behind", FindPane(host) == nullptr);
  // 4u << 20 is 4 MiB; a memory_before of 0 means PrivateBytes failed, and the check then fails.
  constexpr std::uint64_t kMemorySlack = 4u << 20;
  Check("1,000 previews: memory stays flat", memory_before > 0 && memory_after <= memory_before + kMemorySlack,
        std::to_string(memory_before) + " bytes after 100, " + std::to_string(memory_after) + " after 1000");
  // Kernel handle values step by 4, so kSlack * 4 = 16 allows four more slots, as the GDI and
  // window checks allow four.
  constexpr UINT_PTR kSlack = 4;
  Check("1,000 previews: handles stay flat", handles_after <= handles_before + kSlack * 4,
        "a new handle is " + std::to_string(handles_before) + ", then " + std::to_string(handles_after));
  Check("1,000 previews: GDI objects stay flat", gdi_after <= gdi_before + kSlack,
        "a new GDI object takes slot " + std::to_string(gdi_before) + ", then " + std::to_string(gdi_after));
  Check("1,000 previews: windows stay flat", user_after <= user_before + kSlack,
        "a new window takes slot " + std::to_string(user_before) + ", then " + std::to_string(user_after));
}

void PanePhase(const fs::path& work) {
  // Captures go to WORK\pane, where panecheck.py reads them.
  const fs::path out = work / L"pane";
  fs::create_directories(out);
  const fs::path flower = work / L"designs" / L"flower.dst";
  const fs::path star = work / L"designs" / L"star.jef";
  const fs::path broken = work / L"designs" / L"broken.dst";
  const DWORD started = ::GetTickCount();
  const HWND host = CreateHost(560, 480);
  Check("pane: the host window exists", host != nullptr);
  if (host == nullptr) return;

  Handler handler;
  CreatePreviewHandler(handler);
  Check("pane: created from the registry", SUCCEEDED(handler.created), Hex(handler.created));
  if (FAILED(handler.created)) return;
  IPreviewHandler* preview = handler.preview.p;
  ComPtr<IPreviewHandlerVisuals> visuals;
  // visuals may be null; the check below then fails without calling through it.
  preview->QueryInterface(IID_IPreviewHandlerVisuals, visuals.Out());
  // The host's colours and font, as Explorer's dark and light themes give them.
  const COLORREF background = RGB(0xF4, 0xF1, 0xEA);
  const COLORREF text = RGB(0x20, 0x28, 0x50);
  LOGFONTW font{};
  // A negative height asks for a 15-pixel character height rather than a cell height.
  font.lfHeight = -15;
  font.lfWeight = FW_NORMAL;
  wcscpy(font.lfFaceName, L"Tahoma");
  Check("pane: the host's visuals are taken",
        visuals.p != nullptr && visuals->SetBackgroundColor(background) == S_OK && visuals->SetTextColor(text) == S_OK &&
            visuals->SetFont(&font) == S_OK);
  CheckResult("pane: Initialize with the design's shell item", InitializeWithItem(preview, flower), S_OK);
  RECT rect{0, 0, 560, 480};
  CheckResult("pane: SetWindow", preview->SetWindow(host, &rect), S_OK);
  CheckResult("pane: DoPreview", preview->DoPreview(), S_OK);
  Check("pane: a child window of the host", FindPane(host) != nullptr);
  // Each capture name (first, resized, another, tinted, single, broken) writes one .bgr and .txt
  // pair that panecheck.py compares.
  Capture(host, out, L"first", background);

  // The pane follows the host's resizing: a smaller, wider pane.
  RECT smaller{0, 0, 520, 300};
  // The capture still covers the whole client area, so it also shows what the smaller pane no
  // longer covers.
  CheckResult("pane: SetRect", preview->SetRect(&smaller), S_OK);
  Capture(host, out, L"resized", background);

  CheckResult("pane: Unload", preview->Unload(), S_OK);
  // The same handler is initialised again; no SetWindow comes in between, so the window and the
  // rectangle from SetRect must outlast Unload.
  CheckResult("pane: Initialize again after Unload", InitializeWithItem(preview, star), S_OK);
  CheckResult("pane: DoPreview of another design", preview->DoPreview(), S_OK);
  Capture(host, out, L"another", background);

  preview->Unload();
  // The shell item gives the handler the design's folder, where its colour file is looked for.
  CheckResult("pane: Initialize with a design and its colour file", InitializeWithItem(preview, work / L"designs" / L"heart.exp"), S_OK);
  CheckResult("pane: DoPreview of a design and its colour file", preview->DoPreview(), S_OK);
  Capture(host, out, L"tinted", background);

  preview->Unload();
  CheckResult("pane: Initialize with a design of one colour", InitializeWithItem(preview, work / L"designs" / L"size.dst"), S_OK);
  CheckResult("pane: DoPreview of a design of one colour", preview->DoPreview(), S_OK);
  Capture(host, out, L"single", background);

  preview->Unload();
  CheckResult("pane: Initialize with a broken design", InitializeWithItem(preview, broken), S_OK);
  CheckResult("pane: DoPreview of a broken design shows why", preview->DoPreview(), S_OK);
  Capture(host, out, L"broken", background);
  preview->Unload();

  // Each of these two initialises, places and unloads the handler itself.
  CheckManyBlocks(preview, host, work / L"designs" / L"blocks.dst");
  CheckHugePane(preview, host, broken);
  // This handler is released before the contract check, which creates its own.
  handler.preview.Reset();

  // The frame must outlive the handler's hold on it; CheckContract ends by calling
  // SetSite(nullptr).
  Frame frame;
  CheckContract(host, flower, frame);
  std::fprintf(stderr, "pane checks took %lu ms\n", ::GetTickCount() - started);
  // Three designs cycle through the 1,000 previews.
  CheckResources(host, {flower, star, work / L"designs" / L"heart.exp"});
  std::fprintf(stderr, "pane phase took %lu ms\n", ::GetTickCount() - started);
  ::DestroyWindow(host);
}

}  // namespace

// Returns 2 for a short command line or an unknown phase, else 0 when every check passed and 1
// when any failed.
int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fenwix_pane_test properties|pane WORK APP\n");
    return 2;
  }
  const std::wstring phase = argv[1];
  const fs::path work = argv[2];
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (phase == L"properties") {
    PropertiesPhase(work);
  } else if (phase == L"pane") {
    PanePhase(work);
  } else {
    std::fprintf(stderr, "unknown phase\n");
    return 2;
  }
  ::CoUninitialize();
  // tally counts every Check and CheckResult made during the phase.
  std::printf("phase %s: %d passed, %d failed\n", Utf8(phase).c_str(), tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}
