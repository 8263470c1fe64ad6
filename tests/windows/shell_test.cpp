// End-to-end test of FENWIXCH.dll driven as Explorer drives it, under Wine:
// the registry that regsvr32 wrote, creation through CoCreateInstance,
// Initialize with a CF_HDROP data object, QueryContextMenu on a real popup
// menu, InvokeCommand starting FENWIX.EXE, GetCommandString, the settings
// file and the temporary files.
//
// Usage: fenwix_shell_test PHASE WORK APP
//   registered    after "regsvr32 FENWIXCH.dll": everything that needs no display
//   unload        the same registration: COM unloading the DLL while it is used
//   cycles        the DLL loaded, drawing and unloaded again and again: the
//                 memory each cycle leaves behind (a "measure:" line)
//   messagebox    under a display, with APP\FENWIX.EXE missing: the failure box
//   unregistered  after "regsvr32 /u": the registration is gone, and a
//                 registration that fails part-way leaves nothing behind
// WORK is the folder that tests/windows/run prepared (designs, expected
// pictures and lines from fenwix-preview, settings files, an empty temp
// folder); APP is the folder of the DLL. Prints one "PASS name" or
// "FAIL name: why" line per check; the run script counts them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <psapi.h>
#include <propsys.h>
#include <thumbcache.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dib_win32.h"
#include "platform/surface.h"
#include "preview/settings.h"
#include "render/formaticon.h"

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using namespace fenwix::wintest;
using fenwix::Surface;

// The identifiers as published, spelled out here rather than taken from the DLL's sources.
constexpr wchar_t kClassId[] = L"{18D7FD25-4D7C-11D6-AB9F-8FE66DD3F034}";
constexpr wchar_t kThumbnailClassId[] = L"{75E291A0-1AE7-46F4-9534-B6F176C4334C}";
constexpr wchar_t kInfoTipClassId[] = L"{5F3669DB-0CCA-4903-8A28-49AB67E0E540}";
constexpr wchar_t kLibraryId[] = L"{2D8FCEE0-4E5E-11D6-AB9F-8B6194A7D635}";
// The design most checks use: menus, commands, settings, thumbnails, the info tip and the memory
// cycles all start from this file in the designs folder.
constexpr wchar_t kFlowerName[] = L"flower.dst";
// Cyrillic "flower", an underscore and the Japanese "flower".
constexpr wchar_t kNonAsciiName[] = L"\u0446\u0432\u0435\u0442\u043e\u043a_\u82b1.dst";
// The help text the handler should give for any of its four command offsets; the GCS_HELPTEXTW
// check into 10 characters expects only its first nine, "View sele".
constexpr wchar_t kHelpText[] = L"View selected design in Fenwix";
// The host's identifier range for QueryContextMenu: 100 to 200 leaves room for far more than the
// four identifiers the handler takes, so the usual clicks always fit.
constexpr UINT kFirstId = 100;
constexpr UINT kLastId = 200;
// The position the handler is asked to insert at; with seven host items, items 0 to 4 stay in
// place and the six new entries take positions 5 to 10.
constexpr UINT kInsertAt = 5;
// The host items each popup starts with, so a menu left unchanged has exactly seven items and a
// filled one thirteen.
constexpr int kItemsBefore = 7;




// Shows control characters, so a "\r\n" in a message is visible in a failure.
std::string Printable(const std::wstring& text) {
  // Works on the UTF-8 bytes, so multi-byte characters pass through unchanged and only CR and LF
  // are escaped.
  std::string out;
  for (const char c : Utf8(text)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  // The quotes make an empty text or trailing spaces visible in a failure line.
  return "\"" + out + "\"";
}




// Compares exactly, and prints both sides through Printable so line-break differences show in the
// failure message.
void CheckText(const std::string& name, const std::wstring& got, const std::wstring& want) {
  Check(name, got == want, "got " + Printable(got) + ", expected " + Printable(want));
}

// ---------------------------------------------------------------------------
// Files of the work folder


// The lines fenwix-preview printed (UTF-8), as the menu should show them.
std::vector<std::wstring> ReadLines(const fs::path& path) {
  // Splits on '\n' only; an empty file gives no lines, and every caller guards its indexing by the
  // number of lines.
  std::vector<std::wstring> lines;
  std::istringstream in(ReadBytes(path));
  // Each UTF-8 line is widened, so non-ASCII names in the expected files compare against the
  // menu's UTF-16 text.
  for (std::string line; std::getline(in, line);) lines.push_back(Wide(line));
  return lines;
}

// A picture dumped from fenwix-preview's PNG: width and height (32-bit little
// endian), then blue, green, red rows top to bottom without padding.
Surface ReadPicture(const fs::path& path) {
  // A missing, short or wrongly sized file gives an empty Surface, which CheckPicture then reports
  // as "no expected picture" instead of comparing.
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 8) return {};
  // Reads four bytes little-endian at the given offset; for example the bytes C8 00 00 00 give
  // 200.
  auto u32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                            static_cast<unsigned char>(bytes[at + 2]) << 16 |
                            static_cast<unsigned char>(bytes[at + 3]) << 24);
  };
  Surface picture(u32(0), u32(4));
  // Bytes per row in the file, three per pixel with no padding: a 200 x 100 picture has rows of
  // 600 bytes and a file of 8 + 60000 bytes.
  const std::size_t row = static_cast<std::size_t>(picture.Width()) * 3;
  // The header's size must match the file exactly; any other length gives the empty picture rather
  // than a half-filled one.
  if (bytes.size() != 8 + row * static_cast<std::size_t>(picture.Height())) return {};
  for (int y = 0; y < picture.Height(); ++y) {
    // Row y starts after the 8-byte header plus y whole rows and is copied unchanged into the
    // surface's row.
    std::copy_n(bytes.begin() + 8 + static_cast<std::ptrdiff_t>(row * y), row, picture.Row(y).begin());
  }
  return picture;
}

// Only file names are kept, sorted by the set, so two listings compare directly and print in a
// stable order.
std::set<std::wstring> FolderContents(const fs::path& folder) {
  std::set<std::wstring> names;
  // With the error_code overload a missing or unreadable folder yields an empty set instead of
  // throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().native());
  return names;
}

std::string Names(const std::set<std::wstring>& names) {
  std::string out;
  // Joins the names with ", ", giving for example "{FENWIX.EXE, FENWIXCH.dll}" in a failure
  // message.
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + Utf8(name);
  return "{" + out + "}";
}

// ---------------------------------------------------------------------------
// Pictures

bool SamePicture(const Surface& got, const Surface& want, std::string& why) {
  // A size mismatch is reported on its own, before any pixel is compared.
  if (got.Width() != want.Width() || got.Height() != want.Height()) {
    why = "size " + std::to_string(got.Width()) + "x" + std::to_string(got.Height()) + ", expected " +
          std::to_string(want.Width()) + "x" + std::to_string(want.Height());
    return false;
  }
  // Every differing pixel is counted, but only the first one is described, so a failure line stays
  // short.
  int differing = 0;
  for (int y = 0; y < got.Height(); ++y) {
    for (int x = 0; x < got.Width(); ++x) {
      if (got.PixelAt(x, y) == want.PixelAt(x, y)) continue;
      // The post-increment makes this true only for the first difference found in row-major order.
      if (differing++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %06lX, expected %06lX", x, y,
                      static_cast<unsigned long>(got.PixelAt(x, y)), static_cast<unsigned long>(want.PixelAt(x, y)));
        why = text;
      }
    }
  }
  // The total is appended after the first pixel's description, for example "... (37 pixels
  // differ)".
  if (differing > 0) why += " (" + std::to_string(differing) + " pixels differ)";
  return differing == 0;
}

// An expected picture of width 0 means its file could not be read; the check then fails with that
// reason instead of a size message.
void CheckPicture(const std::string& name, const Surface& got, const Surface& want) {
  std::string why;
  Check(name, want.Width() > 0 && SamePicture(got, want, why), want.Width() > 0 ? why : "no expected picture");
}

// What GDI says about a menu bitmap: whether it is a DIB section, its own bit depth, and its
// pixels converted to 24-bit rows.
struct BitmapFacts {
  bool dib_section = false;
  int bits_per_pixel = 0;
  Surface pixels;
};

// What a menu's bitmap holds, read back through GDI as 24-bit rows.
BitmapFacts ReadBitmap(HBITMAP bitmap) {
  BitmapFacts facts;
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section and returns its full size; a
  // device-dependent bitmap returns the smaller BITMAP size.
  const int size = ::GetObjectW(bitmap, sizeof section, &section);
  // Zero means the handle is not a live bitmap; the facts stay empty and every check on them
  // fails.
  if (size == 0) return facts;
  facts.dib_section = size == sizeof(DIBSECTION);
  facts.bits_per_pixel = section.dsBm.bmBitsPixel;
  const int width = section.dsBm.bmWidth;
  const int height = section.dsBm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks GetDIBits for top-down rows, matching the row order of the expected
  // pictures.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // GDI rows are padded to multiples of 4 bytes: width 200 gives 600 bytes, width 201 gives 603
  // rounded up to 604.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
  const HDC dc = ::CreateCompatibleDC(nullptr);
  // GetDIBits returns the number of rows copied; the conversion to 24-bit happens here whatever
  // the bitmap's own depth.
  const int got = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  // Anything short of every row leaves pixels empty, which CheckPicture reports as a size
  // mismatch.
  if (got != height) return facts;
  facts.pixels.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    // Only width * 3 bytes of each padded row are copied, dropping GDI's padding.
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * y), width * 3, facts.pixels.Row(y).begin());
  }
  return facts;
}

// The failure picture: a white framed field with the DLL's format icon in
// its middle, built here from the engine's own copy of the icon artwork.
Surface BuiltInIconField(int number, int width, int height) {
  // The field of width by height is prepared first, then the large icon is drawn at the origin
  // that centres it in that field.
  Surface field;
  fenwix::PrepareIconField(field, width, height, true);
  fenwix::DrawBuiltInIcon(field, number, fenwix::kLargeIconSize,
                          fenwix::CenteredIconOrigin(field, fenwix::kLargeIconSize, fenwix::kLargeIconSize));
  return field;
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// The handler, created through the registry as the shell creates it


CLSID ClassId() {
  // Parsed from the published string on each call, so the test never depends on the DLL's own
  // headers.
  CLSID clsid{};
  ::CLSIDFromString(kClassId, &clsid);
  return clsid;
}

// Creates the handler through the registry asking for IShellExtInit first, as the shell does, then
// queries IContextMenu from it; returns the first failing result.
HRESULT CreateHandler(ComPtr<IShellExtInit>& init, ComPtr<IContextMenu>& menu) {
  const HRESULT created = ::CoCreateInstance(ClassId(), nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.Out());
  if (FAILED(created)) return created;
  return init->QueryInterface(IID_IContextMenu, menu.Out());
}

// Calls the DLL's own DllCanUnloadNow export directly, so the checks see the DLL's answer rather
// than COM's.
HRESULT CanUnloadNow() {
  const HMODULE dll = ::GetModuleHandleW(L"FENWIXCH.dll");
  // E_FAIL when the DLL is not loaded or lacks the export; no check expects E_FAIL, so these cases
  // show as failures.
  if (dll == nullptr) return E_FAIL;
  using Export = HRESULT(STDAPICALLTYPE*)();
  const auto can_unload =
      reinterpret_cast<Export>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllCanUnloadNow")));
  return can_unload != nullptr ? can_unload() : E_FAIL;
}

// One menu item as read back: bitmap is set only for bitmap items, text only for string items, and
// separators carry neither.
struct MenuItem {
  UINT type = 0;
  UINT id = 0;
  std::wstring text;
  HBITMAP bitmap = nullptr;
};

MenuItem ReadItem(HMENU menu, int position) {
  MenuItem item;
  wchar_t text[1024] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  // MIIM_TYPE returns the item's type together with either its text or, for a bitmap item, the
  // bitmap handle in dwTypeData.
  info.fMask = MIIM_TYPE | MIIM_ID;
  info.dwTypeData = text;
  // Capacity in characters of the text buffer; longer item texts are cut to fit.
  info.cch = 1024;
  // A failed read leaves the default item with type 0, id 0 and no text, which fails the later
  // identifier and text checks.
  if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) return item;
  item.type = info.fType;
  item.id = info.wID;
  if ((info.fType & MFT_BITMAP) != 0) {
    // For MFT_BITMAP items dwTypeData holds the bitmap handle rather than a text pointer.
    item.bitmap = reinterpret_cast<HBITMAP>(info.dwTypeData);
  } else if ((info.fType & MFT_SEPARATOR) == 0) {
    item.text = text;
  }
  return item;
}

// One right-click: a new handler for `design`, a popup menu with seven items
// of its own, and the entries inserted at position 5.
struct RightClick {
  // Both results start as E_FAIL so that a handler that could not be created fails every check
  // that reads them.
  HRESULT initialized = E_FAIL;
  HRESULT queried = E_FAIL;
  std::vector<MenuItem> items;
  // Read while the handler is still alive, because the handler deletes this bitmap when it is
  // released.
  BitmapFacts picture;  // read while the menu is up, after the preview's own surface is gone
  bool picture_freed_with_handler = false;

  // The handler adds six entries, so a filled menu has 7 + 6 = 13 items.
  bool Inserted() const { return items.size() == kItemsBefore + 6; }
  // Offset 0 is the separator at position 5, 1 the bitmap at 6, 2 to 4 the text lines at 7 to 9, 5
  // the separator at 10; valid only when Inserted() holds.
  const MenuItem& Entry(int offset) const { return items[kInsertAt + offset]; }
};

RightClick Click(const std::wstring& design, UINT flags = CMF_NORMAL, UINT first = kFirstId, UINT last = kLastId) {
  RightClick click;
  // A fresh popup with seven host items, identifiers 1 to 7 and texts "Item 0" to "Item 6", that
  // CheckEntries later finds around the inserted entries.
  const HMENU menu = ::CreatePopupMenu();
  for (int i = 0; i < kItemsBefore; ++i) {
    ::AppendMenuW(menu, MF_STRING, 1 + i, (L"Item " + std::to_wstring(i)).c_str());
  }
  {
    // The handler lives only inside this block, so its release happens before the check that its
    // bitmap is gone.
    ComPtr<IShellExtInit> init;
    ComPtr<IContextMenu> handler;
    if (SUCCEEDED(CreateHandler(init, handler))) {
      // A harness data object offering the one path as CF_HDROP, living no longer than the handler
      // that reads it.
      DropData data({design});
      click.initialized = init->Initialize(nullptr, &data, nullptr);
      click.queried = handler->QueryContextMenu(menu, kInsertAt, first, last, flags);
      // Every item is read back after QueryContextMenu, host items and inserted ones alike, so the
      // checks can look at both.
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) click.items.push_back(ReadItem(menu, i));
      // The bitmap is read through GDI now, while the handler still owns it.
      if (click.Inserted() && click.Entry(1).bitmap != nullptr) click.picture = ReadBitmap(click.Entry(1).bitmap);
    }
  }
  // The handler frees the menu's picture when the shell lets it go: a menu
  // never frees its bitmaps, and Explorer would leak one per right-click.
  if (click.Inserted() && click.Entry(1).bitmap != nullptr) {
    DIBSECTION gone{};
    // GetObjectW on the old handle returns 0 once the bitmap has been deleted, so 0 here means the
    // handler freed it.
    click.picture_freed_with_handler = ::GetObjectW(click.Entry(1).bitmap, sizeof gone, &gone) == 0;
  }
  ::DestroyMenu(menu);
  return click;
}

// Checks the six entries around the three text lines and the picture.
void CheckEntries(const std::string& name, const RightClick& click, const std::vector<std::wstring>& lines,
                  const Surface& picture) {
  // QueryContextMenu reports the number of identifiers it used as the code of a success HRESULT;
  // the handler uses four, first to first+3.
  CheckResult(name + ": QueryContextMenu reports four identifiers", click.queried,
              MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 4));
  // The detail names the item count actually found, for example "7 items in the menu" when nothing
  // was inserted.
  Check(name + ": six entries inserted", click.Inserted(), std::to_string(click.items.size()) + " items in the menu");
  // The remaining checks index entries 5 to 10, which exist only when all six were inserted.
  if (!click.Inserted()) return;
  bool around = true;
  for (int i = 0; i < kItemsBefore; ++i) {
    // Host items 0 to 4 stay at their positions; items 5 and 6 move past the six entries to
    // positions 11 and 12.
    const MenuItem& item = click.items[i < static_cast<int>(kInsertAt) ? i : i + 6];
    around = around && item.text == L"Item " + std::to_wstring(i) && item.id == static_cast<UINT>(1 + i);
  }
  Check(name + ": the menu's own items stay around positions 5..10", around);
  Check(name + ": separators at 5 and 10",
        (click.Entry(0).type & MFT_SEPARATOR) != 0 && (click.Entry(5).type & MFT_SEPARATOR) != 0);
  Check(name + ": bitmap entry at 6 with the first identifier",
        (click.Entry(1).type & MFT_BITMAP) != 0 && click.Entry(1).id == kFirstId);
  bool texts = true;
  // With first at 100 the three text entries must carry 101, 102 and 103, right after the bitmap's
  // 100.
  for (int i = 0; i < 3; ++i) texts = texts && click.Entry(2 + i).id == kFirstId + 1 + i;
  Check(name + ": text entries 7..9 with identifiers first+1..first+3", texts);
  // Compares at most three lines, and only as many as the expected file holds.
  for (std::size_t i = 0; i < 3 && i < lines.size(); ++i) {
    CheckText(name + ": text line " + std::to_string(i + 1), click.Entry(2 + static_cast<int>(i)).text, lines[i]);
  }
  // The menu's picture must be a DIB section of 24 bits per pixel; the detail reports the depth
  // seen.
  Check(name + ": picture is a 24-bit DIB section", click.picture.dib_section && click.picture.bits_per_pixel == 24,
        "bits per pixel " + std::to_string(click.picture.bits_per_pixel));
  CheckPicture(name + ": picture", click.picture.pixels, picture);
  // No detail text: the only way to fail is that the bitmap handle still answers after the handler
  // was released.
  Check(name + ": picture freed with the handler", click.picture_freed_with_handler, "");
}

// ---------------------------------------------------------------------------
// Registry

std::optional<std::wstring> RegistryText(const std::wstring& key, const wchar_t* value = nullptr) {
  // Three outcomes: no value at all when the key is missing, an empty text when the key exists
  // without the value, else the value's text.
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  wchar_t text[1024] = {};
  // One character less than the zeroed buffer, so the text stays terminated even when the stored
  // value has no terminator of its own.
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  // A null value name reads the key's default value.
  const LONG read = ::RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  ::RegCloseKey(handle);
  if (read != ERROR_SUCCESS) return std::wstring();  // the key exists, the value not
  return std::wstring(text);
}

// Reads the default value only to learn whether the key opens; an empty default still counts as
// existing.
bool KeyExists(const std::wstring& key) { return RegistryText(key).has_value(); }

// The context menu's class key under HKEY_CLASSES_ROOT, used also for the unregistration checks.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClassId;
// The type library's key; the version, locale and platform subkeys are appended where they are
// checked.
const std::wstring kLibraryKey = std::wstring(L"TypeLib\\") + kLibraryId;

// The three classes the DLL serves, as published.
struct PublishedClass {
  // The label used in check names, the class identifier string and the key's expected default
  // value.
  const char* name;
  const wchar_t* id;
  const wchar_t* description;
  std::wstring Key() const { return std::wstring(L"CLSID\\") + id; }
};
// The three classes checked on registration and on every unregistration path.
const PublishedClass kPublishedClasses[] = {
    {"context menu", kClassId, L"Fenwix Context Menu Interface"},
    {"thumbnail provider", kThumbnailClassId, L"Fenwix Thumbnail Provider"},
    {"info tip", kInfoTipClassId, L"Fenwix Info Tip"},
};

// For each class, the description, the server path, the threading model and the absence of
// identifiers; then the type library through the registry and through LoadRegTypeLib.
void CheckRegistration(const fs::path& app) {
  for (const PublishedClass& published : kPublishedClasses) {
    const std::wstring key = published.Key();
    const std::string label = std::string("registry, ") + published.name + ": ";
    CheckText(label + "class key holds the description", RegistryText(key).value_or(L"<missing>"),
              published.description);
    const std::wstring server = RegistryText(key + L"\\InprocServer32").value_or(L"<missing>");
    // CompareStringOrdinal with its last argument TRUE ignores case, so a path registered in
    // another case still matches the DLL's folder.
    Check(label + "InprocServer32 names the DLL's full path",
          ::CompareStringOrdinal(server.c_str(), -1, (app / L"FENWIXCH.dll").c_str(), -1, TRUE) == CSTR_EQUAL,
          "got " + Utf8(server));
    // A missing ThreadingModel value reads as empty and fails against "Apartment".
    CheckText(label + "threading model",
              RegistryText(key + L"\\InprocServer32", L"ThreadingModel").value_or(L""), L"Apartment");
    // Neither ProgID subkey may exist below the class key.
    Check(label + "no programmatic identifier",
          !KeyExists(key + L"\\ProgID") && !KeyExists(key + L"\\VersionIndependentProgID"));
  }
  // Nor may top-level programmatic identifier keys exist.
  Check("registry: no programmatic identifier keys",
        !KeyExists(L"FenwixCh.FenwixContextMenu") && !KeyExists(L"FenwixContextMenu"));
  // The default value of the version 1.0 key is the library's name text.
  CheckText("registry: type library registered", RegistryText(kLibraryKey + L"\\1.0").value_or(L"<missing>"),
            L"FenwixCh Library");
  // The locale 0x409 subkey must hold a win64 entry.
  Check("registry: type library for locale 0x409 on win64", KeyExists(kLibraryKey + L"\\1.0\\409\\win64"));

  GUID library_id{};
  ::CLSIDFromString(kLibraryId, &library_id);
  ComPtr<ITypeLib> library;
  // Loads version 1.0 for locale 0x409 the way a client would, through the registry entries just
  // checked.
  const HRESULT loaded = ::LoadRegTypeLib(library_id, 1, 0, 0x409, reinterpret_cast<ITypeLib**>(library.Out()));
  CheckResult("type library: loads through the registry", loaded, S_OK);
  if (SUCCEEDED(loaded)) {
    TLIBATTR* attributes = nullptr;
    // Its result is not checked; a null attributes pointer fails the following check instead.
    library->GetLibAttr(&attributes);
    Check("type library: locale 0x409, version 1.0",
          attributes != nullptr && attributes->lcid == 0x409 && attributes->wMajorVerNum == 1 &&
              attributes->wMinorVerNum == 0);
    if (attributes != nullptr) library->ReleaseTLibAttr(attributes);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    library->GetDocumentation(-1, &name, &help, nullptr, nullptr);
    // A null name reads as empty and fails the comparison.
    CheckText("type library: name", name != nullptr ? name : L"", L"FenwixCh");
    CheckText("type library: help text", help != nullptr ? help : L"", L"FenwixCh Library");
    ::SysFreeString(name);
    ::SysFreeString(help);
    // The library describes no types at all.
    Check("type library: describes no types", library->GetTypeInfoCount() == 0);
  }
}

// After "regsvr32 /u": every class key and the type library version key are gone, and COM no
// longer finds the class.
void CheckUnregistration() {
  for (const PublishedClass& published : kPublishedClasses) {
    Check(std::string("unregistered: ") + published.name + " class key removed", !KeyExists(published.Key()));
  }
  Check("unregistered: type library removed", !KeyExists(kLibraryKey + L"\\1.0"));
  ComPtr<IShellExtInit> init;
  const HRESULT created = ::CoCreateInstance(ClassId(), nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.Out());
  // COM reports REGDB_E_CLASSNOTREG when no class key is left for the identifier.
  CheckResult("unregistered: the class can no longer be created", created, REGDB_E_CLASSNOTREG);
}

using ServerFunction = HRESULT(STDAPICALLTYPE*)();

// Looks up an export by name; null when the module lacks it.
ServerFunction ServerExport(HMODULE module, const char* name) {
  return reinterpret_cast<ServerFunction>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// A registration that fails at its last step, the type library: a volatile
// key in the library's place refuses the lasting keys that registering it
// writes below. Nothing of the registration may stay in the registry.
void CheckFailedRegistration(const fs::path& app) {
  // The library's own key, created here before the DLL registers anything.
  const std::wstring blocker = std::wstring(L"TypeLib\\") + kLibraryId;
  HKEY key = nullptr;
  // Subkeys of a volatile key can only be volatile, so the type library's lasting entries cannot
  // be written below it and that step fails.
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, blocker.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
    // Without the blocker the test cannot provoke the failure, so it reports that and stops.
    return Check("failed registration: the type library's place is blocked", false);
  }
  ::RegCloseKey(key);
  // Loaded directly rather than through regsvr32, so its register and unregister exports can be
  // called and their results read.
  const HMODULE module = ::LoadLibraryW((app / L"FENWIXCH.dll").c_str());
  const ServerFunction register_server = module != nullptr ? ServerExport(module, "DllRegisterServer") : nullptr;
  const ServerFunction unregister_server = module != nullptr ? ServerExport(module, "DllUnregisterServer") : nullptr;
  if (register_server != nullptr && unregister_server != nullptr) {
    // Every class key is written before the type library, so this result proves the registration
    // reached its last step.
    CheckResult("failed registration: DllRegisterServer reports the type library", register_server(),
                SELFREG_E_TYPELIB);
    // None of the three class keys written earlier may survive the failed type library step.
    for (const PublishedClass& published : kPublishedClasses) {
      Check(std::string("failed registration: no ") + published.name + " class key left behind",
            !KeyExists(published.Key()));
    }
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, blocker.c_str());
    // Unregistering when nothing is registered must still succeed.
    CheckResult("DllUnregisterServer with nothing registered: S_OK", unregister_server(), S_OK);
  } else {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, blocker.c_str());
    Check("failed registration: the DLL and its exports load", false);
  }
  // Freed only when it was loaded.
  if (module != nullptr) ::FreeLibrary(module);
}

// ---------------------------------------------------------------------------
// The test cases of the headless phase

struct Work {
  // The work folder of the run script, and the folder of the DLL where FENWIX.EXE and FENWIX.INI
  // are looked for.
  fs::path root;
  fs::path app;
  fs::path designs() const { return root / L"designs"; }
  fs::path expected(const wchar_t* name) const { return root / L"expected" / name; }
  fs::path settings(const wchar_t* name) const { return root / L"settings" / name; }
  fs::path temp() const { return root / L"temp"; }
  fs::path record() const { return root / L"record" / L"launch.txt"; }
  // The settings file beside the DLL, present only while with_settings runs its checks.
  fs::path ini() const { return app / L"FENWIX.INI"; }
};

// Checks COM creation and the server's counts: objects and a held or locked factory must keep
// DllCanUnloadNow at S_FALSE until each is released.
void CheckCreation() {
  ComPtr<IShellExtInit> init;
  ComPtr<IContextMenu> menu;
  const HRESULT created = ::CoCreateInstance(ClassId(), nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.Out());
  CheckResult("COM: CoCreateInstance gives IShellExtInit", created, S_OK);
  if (FAILED(created)) return;
  // The same object answers IContextMenu.
  CheckResult("COM: the handler gives IContextMenu", init->QueryInterface(IID_IContextMenu, menu.Out()), S_OK);
  ComPtr<IUnknown> other;
  // IDataObject stands for an interface the handler does not serve.
  CheckResult("COM: no other interface", init->QueryInterface(IID_IDataObject, other.Out()), E_NOINTERFACE);
  ComPtr<IContextMenu> direct;
  // A second object, created for IContextMenu directly, which keeps the server busy after the
  // first one is released.
  CheckResult("COM: CoCreateInstance gives IContextMenu directly",
              ::CoCreateInstance(ClassId(), nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu, direct.Out()), S_OK);
  // Two objects live: init and menu on one, direct on the other.
  CheckResult("COM: DllCanUnloadNow is S_FALSE while objects live", CanUnloadNow(), S_FALSE);
  init.Reset();
  menu.Reset();
  // Only direct is left, and that alone must still keep the server busy.
  CheckResult("COM: DllCanUnloadNow is S_FALSE while one object lives", CanUnloadNow(), S_FALSE);
  direct.Reset();
  CheckResult("COM: DllCanUnloadNow is S_OK once they are gone", CanUnloadNow(), S_OK);

  ComPtr<IClassFactory> factory;
  // Asking COM for the factory itself, without creating an object from it.
  const HRESULT got = ::CoGetClassObject(ClassId(), CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.Out());
  CheckResult("COM: class factory", got, S_OK);
  if (FAILED(got)) return;
  CheckResult("COM: DllCanUnloadNow is S_FALSE while a client holds the factory", CanUnloadNow(), S_FALSE);
  // Locks the server without holding any object, then the unlock below.
  factory->LockServer(TRUE);
  CheckResult("COM: DllCanUnloadNow is S_FALSE while the server is locked", CanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  // The unlock must not cancel the factory reference still held.
  CheckResult("COM: DllCanUnloadNow is S_FALSE after the unlock while the factory is held", CanUnloadNow(), S_FALSE);
  ComPtr<IUnknown> aggregated;
  // Any non-null outer pointer asks for aggregation; the factory pointer is passed only to be
  // non-null.
  CheckResult("COM: no aggregation", factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.p), IID_IUnknown,
                                                             aggregated.Out()),
              CLASS_E_NOAGGREGATION);
  factory.Reset();
  // With the factory gone the DLL has nothing left alive.
  CheckResult("COM: DllCanUnloadNow is S_OK once the factory is released", CanUnloadNow(), S_OK);
}

// COM's own sweep must leave the library loaded while a client holds its
// factory: a call on a factory whose code is gone crashes the host. In a
// process of its own, so that a crash costs only these checks.
void UnloadPhase() {
  // Holds the factory without any object created from it.
  ComPtr<IClassFactory> factory;
  const HRESULT got = ::CoGetClassObject(ClassId(), CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.Out());
  CheckResult("unload: class factory", got, S_OK);
  if (FAILED(got)) return;
  ::CoFreeUnusedLibrariesEx(0, 0);
  // The held factory must keep the DLL mapped through COM's sweep.
  Check("unload: the library stays loaded while the factory is held", ::GetModuleHandleW(L"FENWIXCH.dll") != nullptr);
  ComPtr<IContextMenu> made;
  // Calls into the factory after the sweep: its code must still be there.
  CheckResult("unload: the held factory still creates handlers",
              factory->CreateInstance(nullptr, IID_IContextMenu, made.Out()), S_OK);
  // Releases the handler first, then the factory, so that nothing holds the DLL for the second
  // sweep.
  made.Reset();
  factory.Reset();
  ::CoFreeUnusedLibrariesEx(0, 0);
  // After the second sweep GetModuleHandleW finds no module.
  Check("unload: the library goes once nothing holds it", ::GetModuleHandleW(L"FENWIXCH.dll") == nullptr);
}

// Reuses one handler for every case, so each Initialize must stand on its own whatever the call
// before left.
void CheckInitialize(const Work& work) {
  ComPtr<IShellExtInit> init;
  ComPtr<IContextMenu> menu;
  if (FAILED(CreateHandler(init, menu))) return Check("Initialize: handler created", false);
  const std::wstring flower = (work.designs() / kFlowerName).native();
  struct Case {
    const char* name;
    std::vector<std::wstring> files;
    bool has_drop;
    HRESULT want;
  };
  // One file is the only accepted case; zero and two files fail, and a data object without
  // CF_HDROP passes on its own error.
  const std::vector<Case> cases = {
      {"one file is accepted", {flower}, true, S_OK},
      {"zero files give E_FAIL", {}, true, E_FAIL},
      {"two files give E_FAIL", {flower, flower}, true, E_FAIL},
      {"no CF_HDROP gives the data object's own result", {flower}, false, DV_E_FORMATETC},
  };
  for (const Case& c : cases) {
    // has_drop false builds a data object without CF_HDROP, whose GetData answers DV_E_FORMATETC.
    DropData data(c.files, c.has_drop);
    CheckResult(std::string("Initialize: ") + c.name, init->Initialize(nullptr, &data, nullptr), c.want);
    if (c.has_drop) {
      // The medium must be fetched once and released once, also when Initialize fails on the file
      // count.
      Check(std::string("Initialize: ") + c.name + ", medium released", data.requests == 1 && data.releases == 1,
            std::to_string(data.requests) + " requests, " + std::to_string(data.releases) + " releases");
    }
  }
  // A null data object gives E_FAIL.
  CheckResult("Initialize: no data object gives E_FAIL", init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
}

void CheckMenus(const Work& work) {
  // The picture expected from fenwix-preview for the flower design with no settings file present.
  const Surface default_picture = ReadPicture(work.expected(L"default.raw"));
  const std::wstring flower = (work.designs() / kFlowerName).native();

  // One full right-click on flower.dst, checked entry by entry against fenwix-preview's lines and
  // picture.
  CheckEntries("flower.dst", Click(flower), ReadLines(work.expected(L"flower.lines")), default_picture);

  // CMF_DEFAULTONLY asks only for default items; the handler must insert nothing and report 0
  // identifiers.
  const RightClick default_only = Click(flower, CMF_DEFAULTONLY);
  CheckResult("CMF_DEFAULTONLY: returns 0", default_only.queried, MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0));
  Check("CMF_DEFAULTONLY: menu unchanged", default_only.items.size() == kItemsBefore);

  // The host's identifiers first..last (both included) must hold all four,
  // or they would clash with the host's own: then nothing is inserted.
  struct IdRange {
    UINT first;
    UINT last;
    bool fits;
  };
  // Empty, two, three and exactly four identifiers: only 100..103 holds the four, and then the
  // last entry takes 103.
  for (const IdRange range : {IdRange{100, 99, false}, IdRange{100, 101, false}, IdRange{100, 102, false},
                              IdRange{100, 103, true}}) {
    const std::string name = "identifiers " + std::to_string(range.first) + ".." + std::to_string(range.last);
    const RightClick click = Click(flower, CMF_NORMAL, range.first, range.last);
    CheckResult(name + ": returns " + (range.fits ? "4" : "0"), click.queried,
                MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, range.fits ? 4 : 0));
    if (range.fits) {
      Check(name + ": six entries, the last one with the last identifier",
            click.Inserted() && click.Entry(4).id == range.last);
    } else {
      Check(name + ": menu unchanged", click.items.size() == kItemsBefore,
            std::to_string(click.items.size()) + " items in the menu");
    }
  }
  // With CMF_OPTIMIZEFORINVOKE the four identifiers are still reported, but no entries are
  // inserted.
  const RightClick invoke_only = Click(flower, CMF_OPTIMIZEFORINVOKE);
  CheckResult("CMF_OPTIMIZEFORINVOKE: the four identifiers are reserved", invoke_only.queried,
              MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 4));
  Check("CMF_OPTIMIZEFORINVOKE: no preview built, the menu that is never shown unchanged",
        invoke_only.items.size() == kItemsBefore, std::to_string(invoke_only.items.size()) + " items in the menu");

  // An ampersand would underline the next letter as an accelerator.
  const RightClick ampersand = Click((work.designs() / L"Tom & Jerry.dst").native());
  CheckText("a name with \"&\": shown as itself, not as an accelerator",
            ampersand.Inserted() ? ampersand.Entry(2).text : L"<not inserted>", L"Tom && Jerry.dst");

  // Two components of 120 characters each push the path above MAX_PATH, which the next check
  // confirms.
  const fs::path deep = work.designs() / L"deep" / std::wstring(120, L'x') / std::wstring(120, L'y') / kFlowerName;
  Check("a path beyond MAX_PATH: it really is", deep.native().size() > MAX_PATH);
  CheckEntries("a path beyond MAX_PATH", Click(deep.native()), ReadLines(work.expected(L"flower.lines")),
               default_picture);

  // Only the first line, the name, differs from flower.dst's lines; the other two lines and the
  // picture are checked as flower.dst's.
  std::vector<std::wstring> non_ascii_lines = ReadLines(work.expected(L"flower.lines"));
  if (!non_ascii_lines.empty()) non_ascii_lines[0] = kNonAsciiName;
  CheckEntries("Cyrillic and Japanese name", Click((work.designs() / kNonAsciiName).native()), non_ascii_lines,
               default_picture);

  // The first line is filled with each file's name by the lambda below.
  const std::vector<std::wstring> failure_lines = {L"", L"File cannot be displayed.",
                                                   L"Probably it is corrupted or not an embroidery file."};
  auto failure = [&](const wchar_t* name) {
    std::vector<std::wstring> lines = failure_lines;
    lines[0] = name;
    return lines;
  };
  // Icon 21 in a 200 x 100 field is the picture expected for this design.
  CheckEntries("broken.dst", Click((work.designs() / L"broken.dst").native()), failure(L"broken.dst"),
               BuiltInIconField(21, 200, 100));

  // A format without preview gets the shell's icon of its file.
  const fs::path blk = work.designs() / L"design.blk";
  // Built the way the menu picture should be: the shell's icon for the file, centred in a 200 x
  // 100 field.
  Surface shell_icon;
  fenwix::PrepareIconField(shell_icon, 200, 100, true);
  SHFILEINFOW info{};
  // When the shell gives no icon the field is compared as prepared, without an icon.
  if (::SHGetFileInfoW(blk.c_str(), 0, &info, sizeof info, SHGFI_ICON) != 0 && info.hIcon != nullptr) {
    const SIZE size = fenwix::IconSize(info.hIcon);
    const fenwix::IconOrigin origin = fenwix::CenteredIconOrigin(shell_icon, size.cx, size.cy);
    fenwix::DrawIconOnSurface(shell_icon, info.hIcon, origin.x, origin.y);
    ::DestroyIcon(info.hIcon);
  }
  // A format without preview gets the failure lines beside the shell's icon.
  CheckEntries("design.blk", Click(blk.native()), failure(L"design.blk"), shell_icon);

  // An unknown extension on a file that does not exist gives no icon, and then no entries at all.
  const RightClick missing = Click((work.designs() / L"missing.abc").native());
  CheckResult("no icon for a missing file of unknown type: returns 0", missing.queried,
              MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0));
  Check("no icon for a missing file of unknown type: menu unchanged", missing.items.size() == kItemsBefore);
}

// Each settings file is put beside the DLL for the clicks that need it.
void CheckSettings(const Work& work) {
  // The settings file is read from beside the DLL at each right-click, so each case copies its
  // file there first.
  const std::wstring flower = (work.designs() / kFlowerName).native();
  // Copies the named file over FENWIX.INI, runs the checks, then removes it so the following
  // clicks run without settings.
  auto with_settings = [&](const wchar_t* file, const std::function<void()>& checks) {
    fs::copy_file(work.settings(file), work.ini(), fs::copy_options::overwrite_existing);
    checks();
    fs::remove(work.ini());
  };

  // CALIB_WIDTH=0 must give exactly the picture of the run without settings.
  with_settings(L"calib0.ini", [&] {
    const RightClick click = Click(flower);
    CheckPicture("FENWIX.INI CALIB_WIDTH=0: scale 200/60 as without settings", click.picture.pixels,
                 ReadPicture(work.expected(L"default.raw")));
  });
  // The small settings change the lines and the picture, and shrink the failure field to 150 x 80.
  with_settings(L"small.ini", [&] {
    CheckEntries("FENWIX.INI calibration and image size", Click(flower), ReadLines(work.expected(L"small.lines")),
                 ReadPicture(work.expected(L"small.raw")));
    const RightClick broken = Click((work.designs() / L"broken.dst").native());
    CheckPicture("FENWIX.INI image size: icon centred in the smaller field", broken.picture.pixels,
                 BuiltInIconField(21, 150, 80));
  });
  // As Notepad saves it as "Unicode" (UTF-16 with its byte-order mark) and
  // as "UTF-8 with BOM".
  for (const wchar_t* saved : {L"small-utf16.ini", L"small-utf8bom.ini"}) {
    with_settings(saved, [&] {
      CheckEntries("FENWIX.INI saved as " + Utf8(saved) + ": calibration and image size", Click(flower),
                   ReadLines(work.expected(L"small.lines")), ReadPicture(work.expected(L"small.raw")));
    });
  }
  with_settings(L"inches.ini", [&] {
    const RightClick click = Click((work.designs() / L"size.dst").native());
    // Entry(3) is the second text line; an empty text stands in when nothing was inserted.
    const std::wstring line = click.Inserted() ? click.Entry(3).text : L"";
    Check("FENWIX.INI UNITS_MMS=0: a 1234 x 567 design reads 4.86x2.23 inches",
          line.rfind(L"4.86x2.23 inches, ", 0) == 0, "got " + Printable(line));
    const std::vector<std::wstring> lines = ReadLines(work.expected(L"size-inches.lines"));
    // The whole line must also equal the second line fenwix-preview printed for the same settings.
    CheckText("FENWIX.INI UNITS_MMS=0: the same words as fenwix-preview", line, lines.size() > 1 ? lines[1] : L"");
  });

  // The engine reads a settings file in a folder outside any code page.
  const fs::path folder = work.temp() / L"\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438_\u8a2d\u5b9a";
  fs::create_directories(folder);
  fs::copy_file(work.settings(L"small.ini"), folder / L"FENWIX.INI");
  // Read by the engine directly rather than through the DLL; small.ini gives an image of 150 x 80,
  // as in the menu check above.
  const fenwix::PreviewSettings read = fenwix::ReadPreviewSettings(folder / L"FENWIX.INI");
  Check("settings: read from a non-ASCII folder", read.image_width == 150 && read.image_height == 80);
  // Removed so that CheckTemporaryFiles later finds the temporary folder empty.
  fs::remove_all(folder);
}

// How the stand-in FENWIX.EXE was started, from its record.
struct Launch {
  // True only when the record had exactly three lines.
  bool seen = false;
  std::wstring command_line;
  std::wstring folder;  // its current folder
  std::wstring show;    // the window state asked for, or -1
};

Launch WaitForLaunch(const fs::path& record) {
  for (int i = 0; i < 200 && !fs::exists(record); ++i) ::Sleep(50);
  Launch launch;
  const std::string bytes = ReadBytes(record);
  // The record is UTF-16; an odd final byte is dropped by the division.
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  std::vector<std::wstring> lines;
  std::wistringstream in(text);
  for (std::wstring line; std::getline(in, line, L'\n');) lines.push_back(line);
  // Any other count leaves seen false and empty strings, which fail the checks that compare them.
  if (lines.size() != 3) return launch;
  launch = {true, lines[0], lines[1], lines[2]};
  return launch;
}

bool SameFolder(const std::wstring& a, const fs::path& b) {
  // Ordinal and case-insensitive, as for the InprocServer32 path.
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The ANSI structure; verb is either a text or an offset made with MAKEINTRESOURCEA.
HRESULT Invoke(IContextMenu* menu, const char* verb, DWORD mask = 0) {
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  info.lpVerb = verb;
  // SW_SHOWNORMAL here is the window state the offset checks expect the program to be started
  // with.
  info.nShow = SW_SHOWNORMAL;
  return menu->InvokeCommand(&info);
}

// The extended structure as a Unicode host fills it.
struct WideInvoke {
  const char* verb = nullptr;
  const wchar_t* verb_wide = nullptr;
  const char* folder = nullptr;
  const wchar_t* folder_wide = nullptr;
  int show = SW_SHOWNORMAL;
};

HRESULT InvokeWide(IContextMenu* menu, const WideInvoke& call) {
  CMINVOKECOMMANDINFOEX info{};
  info.cbSize = sizeof info;
  // CMIC_MASK_UNICODE is always set, and cbSize of the extended structure lets the handler read
  // the wide members.
  info.fMask = CMIC_MASK_UNICODE;
  info.lpVerb = call.verb;
  info.lpVerbW = call.verb_wide;
  info.lpDirectory = call.folder;
  info.lpDirectoryW = call.folder_wide;
  info.nShow = call.show;
  return menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
}

void CheckCommands(const Work& work) {
  ::SetEnvironmentVariableW(L"FENWIX_RECORD", work.record().c_str());
  // The host's own current folder, which the application must not inherit.
  ::SetCurrentDirectoryW(work.temp().c_str());
  const std::wstring program = (work.app / L"FENWIX.EXE").native();
  // The same four offsets for an ASCII name and for the Cyrillic and Japanese one.
  for (const wchar_t* name : {kFlowerName, kNonAsciiName}) {
    const std::wstring design = (work.designs() / name).native();
    ComPtr<IShellExtInit> init;
    ComPtr<IContextMenu> menu;
    if (FAILED(CreateHandler(init, menu))) return Check("InvokeCommand: handler created", false);
    DropData data({design});
    init->Initialize(nullptr, &data, nullptr);
    for (int offset = 0; offset < 4; ++offset) {
      // Removed before each call, so WaitForLaunch can only find the record of this launch.
      fs::remove(work.record());
      const std::string label = "InvokeCommand offset " + std::to_string(offset) + " (" + Utf8(name) + ")";
      // Offsets 0 to 3 each start the program, whichever of the four entries was clicked.
      CheckResult(label + ": S_OK", Invoke(menu.p, MAKEINTRESOURCEA(offset)), S_OK);
      const Launch launch = WaitForLaunch(work.record());
      CheckText(label + ": FENWIX.EXE started with the design", launch.command_line,
                L"\"" + program + L"\" \"" + design + L"\"");
      // The program starts in the DLL's folder, not in the temp folder set as this process's
      // current folder above.
      Check(label + ": in its own folder", SameFolder(launch.folder, work.app), "in " + Utf8(launch.folder));
      CheckText(label + ": window state SW_SHOWNORMAL", launch.show, std::to_wstring(SW_SHOWNORMAL));
    }
  }
  fs::remove(work.record());

  // A new handler for the rest of the checks, initialised once with flower.dst.
  ComPtr<IShellExtInit> init;
  ComPtr<IContextMenu> menu;
  if (FAILED(CreateHandler(init, menu))) return;
  const std::wstring flower = (work.designs() / kFlowerName).native();
  DropData data({flower});
  init->Initialize(nullptr, &data, nullptr);

  // The folder and window state the host asks for, in both forms.
  const std::string designs_ansi = Utf8(work.designs().native());  // ASCII
  const fs::path temp = work.temp();
  struct Asked {
    const char* name;
    WideInvoke call;
    fs::path folder;
  };
  // An ANSI folder alone is used; a wide folder wins over an ANSI one; with no folder at all the
  // program starts in the DLL's folder.
  const Asked asked[] = {
      {"lpDirectory and SW_SHOWMINNOACTIVE",
       {MAKEINTRESOURCEA(1), nullptr, designs_ansi.c_str(), nullptr, SW_SHOWMINNOACTIVE}, work.designs()},
      {"lpDirectoryW and SW_MAXIMIZE",
       {MAKEINTRESOURCEA(2), MAKEINTRESOURCEW(2), "C:\\nowhere", temp.c_str(), SW_MAXIMIZE}, temp},
      // With CMIC_MASK_UNICODE the wide members count, whatever the ANSI ones hold.
      {"CMIC_MASK_UNICODE, lpVerbW an offset beside an ANSI verb text",
       {"open", MAKEINTRESOURCEW(1), nullptr, nullptr, SW_SHOWNORMAL}, work.app},
      {"CMIC_MASK_UNICODE, lpVerbW an offset beside an ANSI offset out of range",
       {MAKEINTRESOURCEA(9), MAKEINTRESOURCEW(3), nullptr, nullptr, SW_SHOWNORMAL}, work.app},
  };
  for (const Asked& a : asked) {
    fs::remove(work.record());
    const std::string label = std::string("InvokeCommand with ") + a.name;
    // Each case must still launch, in the folder and with the window state it asked for.
    CheckResult(label + ": S_OK", InvokeWide(menu.p, a.call), S_OK);
    const Launch launch = WaitForLaunch(work.record());
    Check(label + ": starts in the folder asked", SameFolder(launch.folder, a.folder), "in " + Utf8(launch.folder));
    CheckText(label + ": with the window state asked", launch.show, std::to_wstring(a.call.show));
  }
  fs::remove(work.record());

  // Commands that are not ours fail and start nothing.
  struct Refused {
    const char* name;
    std::function<HRESULT()> invoke;
    HRESULT want;
  };
  // A verb text in either form is refused; a wide offset counts even beside a valid ANSI one;
  // offsets past 3 are invalid.
  const Refused refused[] = {
      {"a verb text gives E_FAIL", [&] { return Invoke(menu.p, "open"); }, E_FAIL},
      {"a wide verb text (lpVerb NULL, lpVerbW \"open\") gives E_FAIL",
       [&] { return InvokeWide(menu.p, {nullptr, L"open"}); }, E_FAIL},
      {"a wide verb text beside an ANSI one gives E_FAIL", [&] { return InvokeWide(menu.p, {"open", L"open"}); },
       E_FAIL},
      {"a wide verb text beside an ANSI offset gives E_FAIL",
       [&] { return InvokeWide(menu.p, {MAKEINTRESOURCEA(1), L"open"}); }, E_FAIL},
      {"a wide offset 9 beside an ANSI offset 1 gives E_INVALIDARG",
       [&] { return InvokeWide(menu.p, {MAKEINTRESOURCEA(1), MAKEINTRESOURCEW(9)}); }, E_INVALIDARG},
      {"offset 4 gives E_INVALIDARG", [&] { return Invoke(menu.p, MAKEINTRESOURCEA(4)); }, E_INVALIDARG},
      {"offset 300 gives E_INVALIDARG", [&] { return Invoke(menu.p, MAKEINTRESOURCEA(300)); }, E_INVALIDARG},
  };
  // None of these may start the program, which is checked once after all of them.
  for (const Refused& r : refused) CheckResult(std::string("InvokeCommand: ") + r.name, r.invoke(), r.want);
  ::Sleep(300);
  // Nothing appears in the record after 300 ms, the time a wrongly started program would have had
  // to write it.
  Check("InvokeCommand: refused commands start nothing", !fs::exists(work.record()));

  // Help texts, and which commands are ours.
  CHAR ansi[64];
  // The handler has no verbs, so asking for one in either form gives E_INVALIDARG.
  CheckResult("GetCommandString: GCS_VERBA gives E_INVALIDARG", menu->GetCommandString(0, GCS_VERBA, nullptr, ansi, 64),
              E_INVALIDARG);
  CheckResult("GetCommandString: GCS_VERBW gives E_INVALIDARG", menu->GetCommandString(0, GCS_VERBW, nullptr, ansi, 32),
              E_INVALIDARG);
  struct Validate {
    UINT kind;
    UINT_PTR command;
    HRESULT want;
  };
  // Offsets 0 and 3 are valid, 4 and 300 are not; validation answers S_FALSE rather than an error.
  for (const Validate v : {Validate{GCS_VALIDATEA, 0, S_OK}, Validate{GCS_VALIDATEW, 3, S_OK},
                           Validate{GCS_VALIDATEA, 4, S_FALSE}, Validate{GCS_VALIDATEW, 300, S_FALSE}}) {
    CheckResult(std::string("GetCommandString: ") + (v.kind == GCS_VALIDATEA ? "GCS_VALIDATEA" : "GCS_VALIDATEW") +
                    " of offset " + std::to_string(v.command),
                menu->GetCommandString(v.command, v.kind, nullptr, nullptr, 0), v.want);
  }
  // A help text for offset 4 is refused.
  CheckResult("GetCommandString: offset 4 gives E_INVALIDARG",
              menu->GetCommandString(4, GCS_HELPTEXTW, nullptr, ansi, 32), E_INVALIDARG);
  wchar_t wide[12];
  // Filled with '#' so that a write past the stated 10 characters would show at wide[10].
  std::fill(std::begin(wide), std::end(wide), L'#');
  CheckResult("GetCommandString: GCS_HELPTEXTW", menu->GetCommandString(
                                                     1, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(wide), 10),
              S_OK);
  // A buffer of 10 characters takes the first nine characters of the help text and a terminator.
  CheckText("GetCommandString: GCS_HELPTEXTW into 10 characters gives 9 and a terminator", std::wstring(wide, 9),
            L"View sele");
  // The terminator sits at index 9 and index 10 keeps its '#'.
  Check("GetCommandString: the terminator ends the buffer of 10", wide[9] == L'\0' && wide[10] == L'#');
  std::fill(std::begin(ansi), std::end(ansi), '#');
  CheckResult("GetCommandString: GCS_HELPTEXTA", menu->GetCommandString(3, GCS_HELPTEXTA, nullptr, ansi, 64), S_OK);
  // 64 bytes hold the whole ANSI text; the result is widened to compare with kHelpText.
  CheckText("GetCommandString: GCS_HELPTEXTA gives the ANSI text", Wide(ansi), kHelpText);
  wchar_t whole[64];
  // The result is not checked here; the text comparison below covers it.
  menu->GetCommandString(2, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(whole), 64);
  CheckText("GetCommandString: GCS_HELPTEXTW gives the whole text", whole, kHelpText);

  // A failed Initialize (two files after one) leaves the handler empty: its
  // menu and commands must not act on the file of the call before.
  DropData two({flower, flower});
  CheckResult("Initialize again with two files: E_FAIL", init->Initialize(nullptr, &two, nullptr), E_FAIL);
  const HMENU popup = ::CreatePopupMenu();
  // A fresh empty popup: the handler must insert nothing and report 0 identifiers.
  CheckResult("after a failed Initialize: QueryContextMenu adds nothing",
              menu->QueryContextMenu(popup, 0, kFirstId, kLastId, CMF_NORMAL),
              MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0));
  Check("after a failed Initialize: the menu stays empty", ::GetMenuItemCount(popup) == 0);
  ::DestroyMenu(popup);
  // The offset that worked before must now fail.
  Check("after a failed Initialize: InvokeCommand fails", FAILED(Invoke(menu.p, MAKEINTRESOURCEA(1))));
  ::Sleep(300);
  Check("after a failed Initialize: nothing started", !fs::exists(work.record()));
}

// Finds the DLL already loaded by the COM checks earlier in this process; for each format icon,
// the group's image sizes and each image's pixels.
void CheckIconResources() {
  const HMODULE dll = ::GetModuleHandleW(L"FENWIXCH.dll");
  Check("resources: FENWIXCH.dll loaded", dll != nullptr);
  if (dll == nullptr) return;
  for (int number = 1; number <= fenwix::kFormatIconCount; ++number) {
    const std::wstring name = Wide(fenwix::FormatIconName(number));
    // The group directory: a 16 x 16 and a 32 x 32 image, 16 colours each.
    bool sizes = false;
    // A group icon resource is a 6-byte header with the image count at bytes 4 and 5, followed by
    // one 14-byte entry per image.
    if (const HRSRC found = ::FindResourceW(dll, name.c_str(), RT_GROUP_ICON)) {
      const auto* group = static_cast<const BYTE*>(::LockResource(::LoadResource(dll, found)));
      const WORD count = group[4] | group[5] << 8;
      std::set<std::pair<int, int>> images;  // (size, bits)
      for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        // Byte 0 of an entry is the image width, bytes 6 and 7 its bits per pixel.
        images.insert({entry[0], entry[6] | entry[7] << 8});
      }
      // Exactly two images, 16 and 32 pixels, each of 4 bits per pixel, which gives 16 colours.
      sizes = images == std::set<std::pair<int, int>>{{16, 4}, {32, 4}};
    }
    Check("resources: " + Utf8(name) + " has 16 x 16 and 32 x 32 images of 16 colours", sizes);
    // Each image shows the same picture the engine draws from its artwork.
    bool same = true;
    for (const int size : {fenwix::kSmallIconSize, fenwix::kLargeIconSize}) {
      // Loaded at exactly the size asked, so each size compares its own image.
      const auto icon = static_cast<HICON>(::LoadImageW(dll, name.c_str(), IMAGE_ICON, size, size, 0));
      Surface drawn(size, size);
      Surface built(size, size);
      // Both start white, so transparent parts of the icon compare equal.
      drawn.FillRect(0, 0, size, size, fenwix::kWhite);
      built.FillRect(0, 0, size, size, fenwix::kWhite);
      // Fails on a missing icon or on a failed draw before any pixel is compared.
      same = same && icon != nullptr && fenwix::DrawIconOnSurface(drawn, icon, 0, 0);
      fenwix::DrawBuiltInIcon(built, number, size, {0, 0});
      std::string why;
      same = same && SamePicture(drawn, built, why);
      if (icon != nullptr) ::DestroyIcon(icon);
    }
    Check("resources: " + Utf8(name) + " shows the engine's picture", same);
  }
}

// Run last in the phase, so it sees everything the earlier checks might have written.
void CheckTemporaryFiles(const Work& work, const std::set<std::wstring>& designs_before) {
  const std::set<std::wstring> temp = FolderContents(work.temp());
  // The phase points TMP and TEMP to a folder that does not exist, so any file written there would
  // first have made that folder appear.
  Check("temporary files: no temporary folder was made, nothing written", temp.empty(), Names(temp));
  const std::set<std::wstring> app = FolderContents(work.app);
  // Exactly two files, so a FENWIX.INI left over from CheckSettings would fail this too.
  Check("temporary files: the DLL's folder holds only the DLL and FENWIX.EXE",
        app == std::set<std::wstring>{L"FENWIXCH.dll", L"FENWIX.EXE"}, Names(app));
  const std::set<std::wstring> designs = FolderContents(work.designs());
  // The designs folder must match the listing taken before any check, with gone.dst already
  // removed by CheckInfoTip.
  Check("temporary files: nothing added beside the designs", designs == designs_before, Names(designs));
}

// ---------------------------------------------------------------------------
// The thumbnail provider and the info tip

CLSID ClassIdOf(const wchar_t* text) {
  // Parses a published class identifier string for the thumbnail provider and the info tip.
  CLSID clsid{};
  ::CLSIDFromString(text, &clsid);
  return clsid;
}

// A thumbnail dumped from fenwix-preview's PNG, or read from a DIB section:
// blue, green, red, alpha rows, top to bottom.
struct Bgra {
  // Width and height in pixels; pixels holds four bytes per pixel, top row first.
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The same header as ReadPicture, then four bytes per pixel.
Bgra ReadBgra(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  Bgra picture;
  if (bytes.size() < 8) return picture;
  auto u32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                            static_cast<unsigned char>(bytes[at + 2]) << 16 |
                            static_cast<unsigned char>(bytes[at + 3]) << 24);
  };
  picture.width = u32(0);
  picture.height = u32(4);
  // For example 256 x 200 needs exactly 8 + 204800 bytes; any other length gives an empty picture.
  if (bytes.size() != 8 + static_cast<std::size_t>(picture.width) * picture.height * 4) return {};
  picture.pixels.assign(bytes.begin() + 8, bytes.end());
  return picture;
}

// What GetThumbnail gave: its result, and the bitmap as the shell reads it.
struct Thumbnail {
  // E_FAIL until GetThumbnail answers, so a provider never reached counts as failed.
  HRESULT result = E_FAIL;
  bool bitmap = false;  // a bitmap came back
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  bool argb_dib = false;  // a 32-bit DIB section
  Bgra picture;
};

// Reads the returned bitmap and deletes it, since the bitmap GetThumbnail returns belongs to the
// caller.
Thumbnail TakeThumbnail(IThumbnailProvider* provider, UINT size) {
  Thumbnail thumbnail;
  HBITMAP bitmap = nullptr;
  thumbnail.result = provider->GetThumbnail(size, &bitmap, &thumbnail.alpha);
  thumbnail.bitmap = bitmap != nullptr;
  if (bitmap == nullptr) return thumbnail;
  // Read through GDI as top-down rows, whichever way the DIB runs (Wine's
  // GetObject tells a top-down section's height as positive).
  DIBSECTION section{};
  // Only a 32-bit DIB section is read; anything else leaves the picture empty and argb_dib false.
  if (::GetObjectW(bitmap, sizeof section, &section) == sizeof section && section.dsBm.bmBitsPixel == 32) {
    Bgra& picture = thumbnail.picture;
    picture.width = section.dsBm.bmWidth;
    picture.height = section.dsBm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    // A negative height asks for top-down rows whatever the section's own direction.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    const HDC dc = ::CreateCompatibleDC(nullptr);
    // argb_dib is true only when every row was copied.
    thumbnail.argb_dib = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(picture.height), picture.pixels.data(), &info,
                                     DIB_RGB_COLORS) == picture.height;
    ::DeleteDC(dc);
  }
  ::DeleteObject(bitmap);
  return thumbnail;
}

// Why a thumbnail is not the expected picture, or empty when it is.
std::string ThumbnailDifference(const Thumbnail& got, const Bgra& want) {
  if (want.width == 0) return "no expected picture from fenwix-preview";
  // Any result other than S_OK is reported as a hexadecimal code.
  if (got.result != S_OK) return "GetThumbnail returned " + Hex(got.result);
  if (!got.argb_dib) return "not a 32-bit DIB section";
  if (got.alpha != WTSAT_ARGB) return "alpha type " + std::to_string(got.alpha) + ", not WTSAT_ARGB";
  const Bgra& picture = got.picture;
  if (picture.width != want.width || picture.height != want.height) {
    return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", expected " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  std::size_t differing = 0;
  std::string first;
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    // Each pixel's four bytes are compared, alpha included.
    if (std::equal(picture.pixels.begin() + i, picture.pixels.begin() + i + 4, want.pixels.begin() + i)) continue;
    if (differing++ == 0) {
      const auto pixel = [&](const std::vector<std::uint8_t>& p) {
        char text[16];
        // Bytes are blue, green, red, alpha, so red, green, blue are printed from bytes 2, 1 and
        // 0, then alpha.
        std::snprintf(text, sizeof text, "%02X%02X%02X/%02X", p[i + 2], p[i + 1], p[i], p[i + 3]);
        return std::string(text);
      };
      // i / 4 is the pixel index, y * width + x; for width 256 index 600 is (88, 2).
      const std::size_t at = i / 4;
      first = "pixel (" + std::to_string(at % picture.width) + ", " + std::to_string(at / picture.width) +
              ") is RGB/A " + pixel(picture.pixels) + ", expected " + pixel(want.pixels);
    }
  }
  return differing == 0 ? "" : first + " (" + std::to_string(differing) + " pixels differ)";
}

// The provider asked for its IThumbnailProvider directly, through the registry.
HRESULT CreateThumbnailProvider(ComPtr<IThumbnailProvider>& provider) {
  return ::CoCreateInstance(ClassIdOf(kThumbnailClassId), nullptr, CLSCTX_INPROC_SERVER, kThumbnailProviderIid,
                            provider.Out());
}

// A provider initialised with `stream` as Explorer does; E_... when any step fails.
HRESULT ThumbnailFromStream(IStream* stream, UINT size, Thumbnail& thumbnail) {
  ComPtr<IThumbnailProvider> provider;
  ComPtr<IInitializeWithStream> init;
  HRESULT result = CreateThumbnailProvider(provider);
  if (SUCCEEDED(result)) result = provider->QueryInterface(IID_IInitializeWithStream, init.Out());
  // Read-only access, as a thumbnail host passes it.
  if (SUCCEEDED(result)) result = init->Initialize(stream, STGM_READ);
  if (FAILED(result)) return result;
  // Only reached when every step succeeded; the thumbnail then holds GetThumbnail's own result.
  thumbnail = TakeThumbnail(provider.p, size);
  return thumbnail.result;
}

HRESULT ThumbnailFromFileStream(const fs::path& design, UINT size, Thumbnail& thumbnail) {
  ComPtr<IStream> stream;
  // Opens the design for reading while refusing other writers, and never creates it.
  const HRESULT opened = ::SHCreateStreamOnFileEx(design.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, 0, FALSE,
                                                  nullptr, reinterpret_cast<IStream**>(stream.Out()));
  if (FAILED(opened)) return opened;
  return ThumbnailFromStream(stream.p, size, thumbnail);
}

// The same steps with IInitializeWithFile, so the provider gets the design's full path.
HRESULT ThumbnailFromPath(const fs::path& design, UINT size, Thumbnail& thumbnail) {
  ComPtr<IThumbnailProvider> provider;
  ComPtr<IInitializeWithFile> init;
  HRESULT result = CreateThumbnailProvider(provider);
  if (SUCCEEDED(result)) result = provider->QueryInterface(IID_IInitializeWithFile, init.Out());
  if (SUCCEEDED(result)) result = init->Initialize(design.c_str(), STGM_READ);
  if (FAILED(result)) return result;
  thumbnail = TakeThumbnail(provider.p, size);
  return thumbnail.result;
}

HRESULT ThumbnailFromMemory(const std::string& bytes, UINT size, Thumbnail& thumbnail) {
  ComPtr<IStream> stream;
  // The stream is made from a copy of nothing but the bytes; an empty string still asks for a
  // stream.
  stream.p = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  // A null stream counts as a failure, which the refusal checks accept like any other.
  if (stream.p == nullptr) return E_OUTOFMEMORY;
  return ThumbnailFromStream(stream.p, size, thumbnail);
}

// One design name per line, each found in the thumbs folder.
std::vector<std::wstring> ThumbnailDesigns(const Work& work) { return ReadLines(work.root / L"thumbs.list"); }

// Every design of the list, from a stream (no colour files) and from its path
// (with them), against fenwix-preview's --thumbnail 256. Where
// fenwix-preview gives no thumbnail (the design sews nothing), neither does
// the shell: it fails without a bitmap, and Explorer keeps the file's icon.
void CheckThumbnailPictures(const Work& work) {
  const std::vector<std::wstring> designs = ThumbnailDesigns(work);
  Check("thumbnails: designs to compare", !designs.empty());
  for (const std::wstring& name : designs) {
    const fs::path design = work.root / L"thumbs" / name;
    const fs::path expected = work.root / L"expected" / L"thumbs" / name;
    // Neither expected file means fenwix-preview drew nothing for this design, so both ways must
    // fail without a bitmap.
    if (!fs::exists(expected.native() + L".stream.rgba") && !fs::exists(expected.native() + L".path.rgba")) {
      Thumbnail from_stream;
      Thumbnail from_path;
      // Both results are collected before checking, so one check reports both codes.
      const HRESULT stream_result = ThumbnailFromFileStream(design, 256, from_stream);
      const HRESULT path_result = ThumbnailFromPath(design, 256, from_path);
      Check("thumbnail of " + Utf8(name) + ": none, as fenwix-preview gives none, from a stream and from its path",
            FAILED(stream_result) && !from_stream.bitmap && FAILED(path_result) && !from_path.bitmap,
            "returned " + Hex(stream_result) + " and " + Hex(path_result));
      continue;
    }
    Thumbnail from_stream;
    ThumbnailFromFileStream(design, 256, from_stream);
    // From a stream the expected picture is the .stream.rgba one.
    const std::string stream_why = ThumbnailDifference(from_stream, ReadBgra(expected.native() + L".stream.rgba"));
    Check("thumbnail of " + Utf8(name) + " from a stream: fenwix-preview's picture without colour files",
          stream_why.empty(), stream_why);
    Thumbnail from_path;
    ThumbnailFromPath(design, 256, from_path);
    // From the path the expected picture is the .path.rgba one.
    const std::string path_why = ThumbnailDifference(from_path, ReadBgra(expected.native() + L".path.rgba"));
    Check("thumbnail of " + Utf8(name) + " from its path: fenwix-preview's picture with colour files",
          path_why.empty(), path_why);
  }
}

// A stream of `size` zero bytes that counts what it hands out; its Stat
// tells the size, or fails as some streams do.
class GeneratedStream final : public IStream {
 public:
  // Size is the number of zero bytes it holds; tells_size chooses whether Stat gives that size or
  // E_NOTIMPL.
  GeneratedStream(std::uint64_t size, bool tells_size) : size_(size), tells_size_(tells_size) {}
  // Every byte handed out by Read, so the test can see how far a reader went.
  std::uint64_t handed_out = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISequentialStream) {
      // The comma clears the out pointer and then returns E_NOINTERFACE.
      return *object = nullptr, E_NOINTERFACE;
    }
    *object = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Only counts; the object is never deleted here because its owner keeps it on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG want, ULONG* got) override {
    // Hands out at most what is left; at the end count is 0.
    const ULONG count = static_cast<ULONG>(std::min<std::uint64_t>(want, size_ - at_));
    std::fill_n(static_cast<std::uint8_t*>(buffer), count, std::uint8_t{0});
    at_ += count;
    handed_out += count;
    if (got != nullptr) *got = count;
    // S_FALSE whenever fewer bytes than asked were given, including 0 at the end.
    return count == want ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  // No seeking, so a reader has to take the stream in order.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    // Without a size the reader must find out by reading how large the stream is.
    if (!tells_size_) return E_NOTIMPL;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  // Starts at 1 for the owner on the stack.
  ULONG references_ = 1;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
  bool tells_size_;
};

// What cannot be shown fails, without a bitmap; what is too large is not
// read whole.
void CheckThumbnailRefusals(const Work& work) {
  const std::vector<std::wstring> designs = ThumbnailDesigns(work);
  // The first listed design with the extension, compared without case, or an empty path when there
  // is none, which skips its check.
  auto find = [&](const wchar_t* extension) -> fs::path {
    for (const std::wstring& name : designs) {
      const std::wstring ext = fs::path(name).extension().native();
      if (::CompareStringOrdinal(ext.c_str(), -1, extension, -1, TRUE) == CSTR_EQUAL) {
        return work.root / L"thumbs" / name;
      }
    }
    return {};
  };
  // Without a name, a .pes is known by its signature; a .tap has none.
  const fs::path pes = find(L".pes");
  if (!pes.empty()) {
    Thumbnail nameless;
    // A memory stream carries no file name, so the .pes can only be recognised by its content.
    ThumbnailFromMemory(ReadBytes(pes), 256, nameless);
    const std::string why = ThumbnailDifference(
        nameless, ReadBgra(work.root / L"expected" / L"thumbs" / (pes.filename().native() + L".stream.rgba")));
    // Compared with the picture made from a file stream, without colour files.
    Check("thumbnail of a nameless memory stream of a .pes: its picture", why.empty(), why);
  }
  const fs::path tap = find(L".tap");
  if (!tap.empty()) {
    Thumbnail nameless;
    // Without a name a .tap cannot be recognised and must fail.
    const HRESULT result = ThumbnailFromMemory(ReadBytes(tap), 256, nameless);
    Check("thumbnail of a nameless memory stream of a .tap: fails without a bitmap",
          FAILED(result) && !nameless.bitmap, "returned " + Hex(result));
  }

  struct Refusal {
    const char* name;
    std::function<HRESULT(Thumbnail&)> take;
  };
  const fs::path broken = work.designs() / L"broken.dst";
  // Each case must fail without handing back any bitmap.
  const Refusal refusals[] = {
      {"a broken design from its path", [&](Thumbnail& t) { return ThumbnailFromPath(broken, 256, t); }},
      {"a broken design from a stream", [&](Thumbnail& t) { return ThumbnailFromFileStream(broken, 256, t); }},
      {"an empty stream", [&](Thumbnail& t) { return ThumbnailFromMemory({}, 256, t); }},
      {"a missing file", [&](Thumbnail& t) { return ThumbnailFromPath(work.designs() / L"missing.dst", 256, t); }},
      // Read well, but every stitch follows a jump: not one pixel is sewn,
      // and an empty tile would stand where the file's icon belongs.
      {"a design that sews nothing, from its path",
       [&](Thumbnail& t) { return ThumbnailFromPath(work.designs() / L"jumps.dst", 256, t); }},
      {"a design that sews nothing, from a stream",
       [&](Thumbnail& t) { return ThumbnailFromFileStream(work.designs() / L"jumps.dst", 256, t); }},
  };
  for (const Refusal& refusal : refusals) {
    Thumbnail thumbnail;
    const HRESULT result = refusal.take(thumbnail);
    Check(std::string("thumbnail of ") + refusal.name + ": fails without a bitmap",
          FAILED(result) && !thumbnail.bitmap, "returned " + Hex(result));
  }

  // 64 MiB, 67108864 bytes, and a stream of 65 MiB just above it.
  constexpr std::uint64_t kLimit = 64ull << 20;
  constexpr std::uint64_t kTooLarge = 65ull << 20;
  // Once with a stream whose Stat gives the size, once with one that leaves the size unknown.
  for (const bool tells_size : {true, false}) {
    GeneratedStream stream(kTooLarge, tells_size);
    Thumbnail thumbnail;
    const HRESULT result = ThumbnailFromStream(&stream, 256, thumbnail);
    const std::string label =
        std::string("thumbnail of a 65 MB stream") + (tells_size ? "" : " that does not tell its size");
    Check(label + ": fails without a bitmap", FAILED(result) && !thumbnail.bitmap, "returned " + Hex(result));
    // Up to 1 MiB past the limit is allowed, 68157440 bytes in all.
    Check(label + ": read no further than the 64 MB limit", stream.handed_out <= kLimit + (1u << 20),
          std::to_string(stream.handed_out) + " bytes read");
  }

  // The interface's own rules.
  ComPtr<IThumbnailProvider> provider;
  if (FAILED(CreateThumbnailProvider(provider))) return Check("thumbnail provider: created", false);
  ComPtr<IInitializeWithFile> init;
  // The result is not checked; Initialize below would fail through a null pointer only if the
  // provider lacked the interface.
  provider->QueryInterface(IID_IInitializeWithFile, init.Out());
  const fs::path flower = work.designs() / kFlowerName;
  // Asking for a thumbnail before any Initialize must give E_UNEXPECTED.
  CheckResult("thumbnail provider: GetThumbnail before Initialize fails",
              TakeThumbnail(provider.p, 256).result, E_UNEXPECTED);
  CheckResult("thumbnail provider: Initialize", init->Initialize(flower.c_str(), STGM_READ), S_OK);
  // A second Initialize is refused, as IInitializeWithFile allows only one.
  CheckResult("thumbnail provider: a second Initialize is refused", init->Initialize(flower.c_str(), STGM_READ),
              HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  // Size 0 is refused.
  CheckResult("thumbnail provider: GetThumbnail of size 0 gives E_INVALIDARG",
              provider->GetThumbnail(0, &bitmap, &alpha), E_INVALIDARG);
  // A null bitmap pointer is refused.
  CheckResult("thumbnail provider: GetThumbnail without a bitmap pointer gives E_INVALIDARG",
              provider->GetThumbnail(256, nullptr, &alpha), E_INVALIDARG);
  // The picture fits the square asked for, down to one pixel.
  std::string unfit;
  // Sizes 1 to 8: each must succeed with a 32-bit DIB whose longer side equals the size asked.
  for (UINT size = 1; size <= 8; ++size) {
    const Thumbnail small = TakeThumbnail(provider.p, size);
    const int longer = std::max(small.picture.width, small.picture.height);
    // Each failing size is added to the detail as its size, result code and dimensions.
    if (small.result != S_OK || !small.argb_dib || longer != static_cast<int>(size)) {
      unfit += " " + std::to_string(size) + ": " + Hex(small.result) + " " + std::to_string(small.picture.width) +
               "x" + std::to_string(small.picture.height);
    }
  }
  Check("thumbnail provider: requests of 1 to 8 give a picture whose longer side is the size asked", unfit.empty(),
        unfit);
  // Larger requests are capped at 1024 pixels on the longer side.
  const Thumbnail large = TakeThumbnail(provider.p, 4096);
  Check("thumbnail provider: a request of 4096 gives at most 1024 pixels on the longer side",
        large.result == S_OK && std::max(large.picture.width, large.picture.height) == 1024,
        Hex(large.result) + ", " + std::to_string(large.picture.width) + "x" + std::to_string(large.picture.height));
}

// Committed private memory (Wine leaves PrivateUsage at 0; PagefileUsage
// counts the same).
std::uint64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  // Asks with the extended structure so that PrivateUsage is filled where supported.
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
    // 0 means unknown; the flat-memory check rejects a baseline of 0.
    return 0;
  }
  // The larger of the two counters, so it works where one of them stays 0.
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
}


// 1,000 thumbnails as Explorer's thumbnail process makes them: memory and
// handles stay where they were after the first hundred.
void CheckThumbnailResources(const Work& work) {
  // The last .pes of the list when there is one, else flower.dst.
  const std::vector<std::wstring> designs = ThumbnailDesigns(work);
  fs::path design = work.designs() / kFlowerName;
  for (const std::wstring& name : designs) {
    if (fs::path(name).extension() == L".pes") design = work.root / L"thumbs" / name;
  }
  constexpr int kWarmUp = 100;
  constexpr int kThumbnails = 1000;
  int failures = 0;
  std::uint64_t memory_before = 0;
  UINT_PTR handles_before = 0;
  UINT_PTR gdi_before = 0;
  for (int i = 0; i < kThumbnails; ++i) {
    // Baselines are taken after 100 warm-up thumbnails, so anything made once on first use is
    // already counted.
    if (i == kWarmUp) {
      memory_before = PrivateBytes();
      handles_before = NextKernelHandle();
      gdi_before = NextGdiSlot();
    }
    Thumbnail thumbnail;
    // Each thumbnail counts as failed unless it is a 32-bit DIB made from a file stream.
    if (FAILED(ThumbnailFromFileStream(design, 256, thumbnail)) || !thumbnail.argb_dib) ++failures;
  }
  const std::uint64_t memory_after = PrivateBytes();
  const UINT_PTR handles_after = NextKernelHandle();
  const UINT_PTR gdi_after = NextGdiSlot();
  Check("1,000 thumbnails: all made", failures == 0, std::to_string(failures) + " failed");
  // One picture of 256 x 256 kept per thumbnail would be 256 kB each.
  constexpr std::uint64_t kMemorySlack = 4u << 20;
  Check("1,000 thumbnails: memory stays flat", memory_before > 0 && memory_after <= memory_before + kMemorySlack,
        std::to_string(memory_before) + " bytes after " + std::to_string(kWarmUp) + ", " +
            std::to_string(memory_after) + " after " + std::to_string(kThumbnails));
  // A few objects made once on first use are no leak; one per thumbnail is.
  constexpr UINT_PTR kSlack = 4;
  // Handle values are compared and kernel handle values step by 4, so four handles' worth is 16.
  Check("1,000 thumbnails: handles stay flat", handles_after <= handles_before + kSlack * 4,
        "a new handle is " + std::to_string(handles_before) + ", then " + std::to_string(handles_after));
  // GDI slots step by one, so four objects' worth is 4.
  Check("1,000 thumbnails: GDI objects stay flat", gdi_after <= gdi_before + kSlack,
        "a new GDI object takes slot " + std::to_string(gdi_before) + ", then " + std::to_string(gdi_after));
}

// The info tip: the menu's size and colour lines, or its failure texts.
void CheckInfoTip(const Work& work) {
  // The tip must be the second and third menu line joined by a line break; "<no lines>" when the
  // expected file does not hold three lines.
  const std::vector<std::wstring> flower_lines = ReadLines(work.expected(L"flower.lines"));
  struct TipCase {
    const char* name;
    fs::path design;
    std::wstring want;
  };
  const TipCase cases[] = {
      {"flower.dst", work.designs() / kFlowerName,
       flower_lines.size() == 3 ? flower_lines[1] + L"\n" + flower_lines[2] : L"<no lines>"},
      {"broken.dst", work.designs() / L"broken.dst",
       L"File cannot be displayed.\nProbably it is corrupted or not an embroidery file."},
  };
  // The task allocator, used only to ask whether it made the tip's memory.
  ComPtr<IMalloc> task_memory;
  ::CoGetMalloc(1, reinterpret_cast<IMalloc**>(task_memory.Out()));
  for (const TipCase& c : cases) {
    const std::string label = std::string("info tip of ") + c.name;
    ComPtr<IQueryInfo> info;
    ComPtr<IPersistFile> file;
    HRESULT result = ::CoCreateInstance(ClassIdOf(kInfoTipClassId), nullptr, CLSCTX_INPROC_SERVER, IID_IQueryInfo,
                                        info.Out());
    if (SUCCEEDED(result)) result = info->QueryInterface(IID_IPersistFile, file.Out());
    // The info tip gets its design through IPersistFile::Load, as the shell hands it over.
    if (SUCCEEDED(result)) result = file->Load(c.design.c_str(), STGM_READ);
    CheckResult(label + ": created and loaded", result, S_OK);
    if (FAILED(result)) continue;
    wchar_t* tip = nullptr;
    CheckResult(label + ": GetInfoTip", info->GetInfoTip(0, &tip), S_OK);
    CheckText(label + ": the two lines", tip != nullptr ? tip : L"", c.want);
    // DidAlloc answers 1 only for memory this allocator gave out.
    Check(label + ": memory from CoTaskMemAlloc",
          tip != nullptr && task_memory.p != nullptr && task_memory->DidAlloc(tip) == 1);
    ::CoTaskMemFree(tip);
  }

  // The interface's own rules: the name when the shell asks for it, S_FALSE
  // from GetCurFile with no file, a design gone since Load told as missing.
  ComPtr<IQueryInfo> info;
  ComPtr<IPersistFile> file;
  HRESULT made =
      ::CoCreateInstance(ClassIdOf(kInfoTipClassId), nullptr, CLSCTX_INPROC_SERVER, IID_IQueryInfo, info.Out());
  if (SUCCEEDED(made)) made = info->QueryInterface(IID_IPersistFile, file.Out());
  if (FAILED(made)) return Check("info tip: created", false, Hex(made));
  wchar_t* current = nullptr;
  // Before any Load there is no file, and GetCurFile answers S_FALSE.
  CheckResult("info tip: GetCurFile before Load gives S_FALSE", file->GetCurFile(&current), S_FALSE);
  ::CoTaskMemFree(current);
  const fs::path gone = work.designs() / L"gone.dst";
  // A copy of flower.dst, so removing it later does not touch the design the other checks use.
  fs::copy_file(work.designs() / kFlowerName, gone, fs::copy_options::overwrite_existing);
  // Its result is not checked; the tips below show whether the file was taken.
  file->Load(gone.c_str(), STGM_READ);
  wchar_t* tip = nullptr;
  // QITIPF_USENAME asks for the item's name instead of its description.
  CheckResult("info tip: GetInfoTip with QITIPF_USENAME", info->GetInfoTip(QITIPF_USENAME, &tip), S_OK);
  CheckText("info tip: QITIPF_USENAME gives the item's name", tip != nullptr ? tip : L"", L"gone.dst");
  ::CoTaskMemFree(tip);
  tip = nullptr;
  // Removed after Load, so the next tip must notice the file is gone.
  fs::remove(gone);
  // The default tip still succeeds, but with the missing-file texts.
  CheckResult("info tip: GetInfoTip of a design deleted since Load", info->GetInfoTip(QITIPF_DEFAULT, &tip), S_OK);
  CheckText("info tip: a design deleted since Load is told as missing", tip != nullptr ? tip : L"",
            L"File cannot be displayed.\nThe file was moved or deleted.");
  ::CoTaskMemFree(tip);
}

// Loads the DLL, makes one thumbnail (or none) and unloads it again, as a
// host that frees unused libraries does, many times: the private memory a
// cycle leaves behind, in bytes.
std::int64_t MemoryPerCycle(const Work& work, bool draw) {
  // 10 warm-up cycles, then 100 measured; -1 when any cycle fails or the DLL stays loaded.
  constexpr int kWarmUp = 10;
  constexpr int kCycles = 100;
  const fs::path server = work.app / L"FENWIXCH.dll";
  const fs::path design = work.designs() / kFlowerName;
  std::uint64_t before = 0;
  for (int i = 0; i < kWarmUp + kCycles; ++i) {
    if (i == kWarmUp) before = PrivateBytes();
    // Loaded by path each cycle, bypassing COM and its registry.
    const HMODULE dll = ::LoadLibraryW(server.c_str());
    if (dll == nullptr) return -1;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The class object is taken straight from the export, as a host that loads the DLL itself
    // would.
    const auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
    {
      ComPtr<IClassFactory> factory;
      ComPtr<IInitializeWithFile> init;
      ComPtr<IThumbnailProvider> provider;
      if (get == nullptr || FAILED(get(ClassIdOf(kThumbnailClassId), IID_IClassFactory, factory.Out())) ||
          FAILED(factory->CreateInstance(nullptr, IID_IInitializeWithFile, init.Out()))) {
        return -1;
      }
      if (draw) {
        // Initialize is not checked on its own; a failure shows as a GetThumbnail result other
        // than S_OK.
        init->Initialize(design.c_str(), STGM_READ);
        init->QueryInterface(kThumbnailProviderIid, provider.Out());
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
        if (provider.p == nullptr || provider->GetThumbnail(256, &bitmap, &alpha) != S_OK) return -1;
        ::DeleteObject(bitmap);
      }
    }
    ::FreeLibrary(dll);
    // Only this load held the DLL, so it must be gone after FreeLibrary.
    if (::GetModuleHandleW(L"FENWIXCH.dll") != nullptr) return -1;
  }
  // Integer division per measured cycle: 819200 bytes over 100 cycles gives 8192; a drop in memory
  // gives a negative value.
  return (static_cast<std::int64_t>(PrivateBytes()) - static_cast<std::int64_t>(before)) / kCycles;
}

// What a load and unload of the DLL costs a host that loads it again and
// again (a thumbnail process that frees unused libraries between items).
void CyclesPhase(const Work& work) {
  // Without drawing first, then with one thumbnail per cycle.
  const std::int64_t idle = MemoryPerCycle(work, false);
  const std::int64_t drawing = MemoryPerCycle(work, true);
  // The measured values are printed whatever the checks say.
  std::printf("measure: private bytes left per load and unload: %lld without drawing, %lld with one thumbnail\n",
              static_cast<long long>(idle), static_cast<long long>(drawing));
  Check("load and unload cycles: each runs", idle >= 0 && drawing >= 0);
  // The C++ runtime's arena of about 72 KB, once lost with every cycle that
  // had drawn; a few bytes of the system's own bookkeeping are no leak.
  constexpr std::int64_t kSlack = 8 << 10;
  // A failed measurement of -1 also passes this check; the check before it catches that case.
  Check("load and unload cycles: memory stays flat", idle <= kSlack && drawing <= kSlack,
        std::to_string(idle) + " and " + std::to_string(drawing) + " bytes per cycle");
}

void RegisteredPhase(const Work& work) {
  // Previews need no temporary folder: every check of this process runs with
  // one that does not exist.
  const std::filesystem::path missing_temp = work.temp() / L"no-such-folder";
  ::SetEnvironmentVariableW(L"TMP", missing_temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", missing_temp.c_str());
  // GetTempPathW takes TMP first, so it must return the missing folder with a trailing backslash.
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring want = missing_temp.native() + L"\\";
  Check("temporary files: the temporary folder is one that does not exist",
        ::CompareStringOrdinal(temp, -1, want.c_str(), -1, TRUE) == CSTR_EQUAL &&
            !std::filesystem::exists(missing_temp),
        "GetTempPathW gives " + Utf8(temp));
  // The designs folder before any check, compared at the end by CheckTemporaryFiles.
  const std::set<std::wstring> designs_before = FolderContents(work.designs());

  // Registration and creation first; the menu, settings and command checks follow, and
  // CheckTemporaryFiles runs last so it sees all that was written.
  CheckRegistration(work.app);
  CheckCreation();
  CheckInitialize(work);
  CheckMenus(work);
  CheckSettings(work);
  CheckCommands(work);
  CheckIconResources();
  CheckThumbnailPictures(work);
  CheckThumbnailRefusals(work);
  CheckThumbnailResources(work);
  CheckInfoTip(work);
  CheckTemporaryFiles(work, designs_before);
}

// ---------------------------------------------------------------------------
// The launch failure's message box, seen through a CBT hook as it opens

void MessageBoxPhase(const Work& work) {
  // The failure case needs FENWIX.EXE absent from the DLL's folder.
  Check("missing FENWIX.EXE: the program is really missing", !fs::exists(work.app / L"FENWIX.EXE"));
  ComPtr<IShellExtInit> init;
  ComPtr<IContextMenu> menu;
  if (FAILED(CreateHandler(init, menu))) return Check("missing FENWIX.EXE: handler created", false);
  DropData data({(work.designs() / kFlowerName).native()});
  init->Initialize(nullptr, &data, nullptr);
  // A CBT hook on this thread notes each message box as it opens, in the harness's seen_box.
  hook = ::SetWindowsHookExW(WH_CBT, WatchDialogs, nullptr, ::GetCurrentThreadId());
  // With CMIC_MASK_FLAG_NO_UI the handler must fail without showing a box.
  const HRESULT quiet = Invoke(menu.p, MAKEINTRESOURCEA(1), CMIC_MASK_FLAG_NO_UI);
  // The count before the second call, so that call's boxes can be told apart.
  const int boxes_when_quiet = seen_box.count;
  // Without the flag the same failure must show one box.
  const HRESULT result = Invoke(menu.p, MAKEINTRESOURCEA(1));
  ::UnhookWindowsHookEx(hook);
  // The caller learns of the failure, with the system's reason.
  const HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Both calls report the missing file as its Win32 error.
  CheckResult("missing FENWIX.EXE, CMIC_MASK_FLAG_NO_UI: InvokeCommand fails", quiet, not_found);
  Check("missing FENWIX.EXE, CMIC_MASK_FLAG_NO_UI: no message box", boxes_when_quiet == 0,
        std::to_string(boxes_when_quiet) + " seen");
  CheckResult("missing FENWIX.EXE: InvokeCommand fails", result, not_found);
  // Exactly one box more than before the second call.
  Check("missing FENWIX.EXE: one message box shown", seen_box.count == 1 + boxes_when_quiet,
        std::to_string(seen_box.count - boxes_when_quiet) + " seen");
  CheckText("missing FENWIX.EXE: caption", seen_box.caption, L"Error");
  // It names the program and the folder where it was looked for, and says what to do.
  CheckText("missing FENWIX.EXE: text naming the program, its folder and what to do", seen_box.text,
            L"Cannot view the design: the Fenwix viewer FENWIX.EXE is not in the folder\r\n" + work.app.native() +
                L"\r\n\r\nInstall Fenwix with its viewer (run its Setup again), or put FENWIX.EXE into that folder.");
  // The hook also records whether the box carries the error icon.
  Check("missing FENWIX.EXE: error icon", seen_box.error_icon);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A phase and two folders, or the usage text and exit code 2.
  if (argc != 4) {
    std::fprintf(stderr, "usage: fenwix_shell_test registered|unload|cycles|messagebox|unregistered WORK APP\n");
    return 2;
  }
  const std::wstring phase = argv[1];
  // WORK is the prepared work folder, APP the DLL's folder.
  const Work work{argv[2], argv[3]};
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Each phase runs in its own process; only "unregistered" runs two groups of checks.
  if (phase == L"registered") {
    RegisteredPhase(work);
  } else if (phase == L"unload") {
    UnloadPhase();
  } else if (phase == L"cycles") {
    CyclesPhase(work);
  } else if (phase == L"messagebox") {
    MessageBoxPhase(work);
  } else if (phase == L"unregistered") {
    CheckUnregistration();
    // After the removal checks, the failed-registration case, which must leave the registry as
    // clean as it found it.
    CheckFailedRegistration(work.app);
  } else {
    // An unknown phase also exits with 2, without a summary line.
    std::fprintf(stderr, "unknown phase\n");
    return 2;
  }
  ::CoUninitialize();
  // The run script counts the PASS and FAIL lines of every phase.
  std::printf("phase %s: %d checks passed, %d failing\n", Utf8(phase).c_str(), tally.passed, tally.failed);
  // Exit code 1 when any check failed, so the run script sees failure even without counting the
  // lines.
  return tally.failed == 0 ? 0 : 1;
}
