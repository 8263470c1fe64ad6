// End-to-end test of the installed Fenwix preview, under Wine: what Setup
// wrote (files, classes, bindings, the Apps & Features entry, the DLL's
// version), and the installed DLL driven through those bindings as Explorer
// drives it: the handler's class read from the extension's binding, created
// from the registry, and a real design previewed with the installed settings.
//
// Usage: fenwix_installer_test PHASE WORK APP [VERSION]
//   installed  after Setup: everything Setup promises, VERSION the one expected
//   hold       loads the installed DLL through its binding and keeps it
//              loaded, as a running Explorer does, until WORK\release exists
//   viewer     under a display, without FENWIX.EXE installed: each menu
//              command's failure box names the program, its folder and
//              what to do
// WORK is the folder that tests/windows/installer_run prepared (the design,
// the expected lines and picture from fenwix-preview); APP is the install
// folder. Prints one "PASS name" or "FAIL name: why" line per check.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <propkey.h>
#include <propsys.h>
#include <propvarutil.h>
#include <thumbcache.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using namespace fenwix::wintest;

// The identifiers as published, spelled out here rather than taken from the DLL's sources.
constexpr wchar_t kContextMenuClsid[] = L"{18D7FD25-4D7C-11D6-AB9F-8FE66DD3F034}";
constexpr wchar_t kThumbnailClsid[] = L"{75E291A0-1AE7-46F4-9534-B6F176C4334C}";
constexpr wchar_t kInfoTipClsid[] = L"{5F3669DB-0CCA-4903-8A28-49AB67E0E540}";
// The names of the subkeys under an extension's ShellEx key where the thumbnail and info tip
// handlers are bound; BoundClass and CheckBindings read the default value there as the bound
// class.
constexpr wchar_t kThumbnailSlot[] = L"{e357fccd-a995-4576-b01f-234630154e96}";
constexpr wchar_t kInfoTipSlot[] = L"{00021500-0000-0000-C000-000000000046}";
constexpr wchar_t kPreviewHandlerClsid[] = L"{CAA5D902-59DF-4EE8-B539-046223F849F0}";
constexpr wchar_t kPropertyHandlerClsid[] = L"{A2079DAF-CBE0-4976-AC93-A6E2D2D72C9C}";
// kPreviewSlot is a subkey name under ShellEx, like the two above. kPreviewHostAppId is compared
// with the AppID value under the preview handler's own CLSID key.
constexpr wchar_t kPreviewSlot[] = L"{8895b1c6-b41f-4c1c-a562-0d564250836f}";
constexpr wchar_t kPreviewHostAppId[] = L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";
// Both keys are read under HKEY_LOCAL_MACHINE. PreviewHandlers lists the preview class as a named
// value. PropertyHandlers holds one subkey per extension, dot included, whose default value is the
// property class.
constexpr wchar_t kPreviewHandlersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";
constexpr wchar_t kPropertyHandlersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
// Appended straight to Association(extension), whose trailing backslash makes the full path
// SystemFileAssociations\.dst\shellex\ContextMenuHandlers\Fenwix for dst.
constexpr wchar_t kContextMenuBinding[] = L"shellex\\ContextMenuHandlers\\Fenwix";
// Each subkey of the Uninstall key is one program's entry; CheckAppsEntry finds entries by their
// DisplayName, not by the subkey's name.
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Classes are listed here as named values, and only whether the value exists is checked, never its
// text.
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The array's size must match its list. The Check names in CheckBindings and CheckPaneBindings say
// 29 in their text, so adding an extension means changing those texts too.
constexpr std::array<const wchar_t*, 29> kDesignExtensions = {
    L"dst", L"tap", L"exy", L"t01", L"dsb", L"uxy", L"dat", L"t03", L"dsz", L"fxy",
    L"t04", L"t05", L"exp", L"stx", L"pes", L"pec", L"phc", L"pcs", L"pcm", L"ksm",
    L"vip", L"sew", L"jef", L"emd", L"hus", L"shv", L"10o", L"xxx", L"bro"};
// Colour files and formats the previews cannot show: never bound.
constexpr std::array<const wchar_t*, 6> kExcludedExtensions = {L"txt", L"edr", L"col", L"blk", L"cnd", L"zip"};

// Another program's keys, put there by tests/windows/installer_run before Setup.
constexpr wchar_t kForeignPreviewExtension[] = L"pes";
// These classes are only compared as text with what the registry holds after Setup; nothing here
// creates them.
constexpr wchar_t kForeignPreviewClsid[] = L"{0D1E5A11-0000-4000-8000-00000000CAFE}";
constexpr wchar_t kForeignPropertyExtension[] = L"exp";
constexpr wchar_t kForeignPropertyClsid[] = L"{0D1E5A11-0000-4000-8000-00000000D00D}";
constexpr wchar_t kForeignThumbnailExtension[] = L"jef";
constexpr wchar_t kForeignThumbnailClsid[] = L"{0D1E5A11-0000-4000-8000-00000000F00D}";
// A slot key of .exp where another program keeps a named value and no handler.
constexpr wchar_t kSharedSlotExtension[] = L"exp";
// A named value in the info tip slot key of .exp that must still read kept after Setup, so Setup
// may only touch the handler value, not delete the whole key.
constexpr wchar_t kSharedSlotValue[] = L"OtherToolSetting";

// What Setup installs, and nothing else.
const std::set<std::wstring> kInstalledFiles = {L"FENWIXCH.dll", L"FENWIX.EXE", L"FENWIX.INI", L"LICENSE.txt",
                                                L"README.txt", L"Uninstall.exe", L"fenwix.propdesc"};

// The edge length, in pixels, passed to GetThumbnail.
constexpr UINT kThumbnailRequest = 256;

// The command identifier range given to QueryContextMenu for the handler's entries.
constexpr UINT kFirstId = 100;
constexpr UINT kLastId = 200;
// The item count expected after QueryContextMenu fills an empty popup. CheckContextMenu reads the
// picture at position 1 and the three lines at positions 2 to 4.
constexpr int kMenuEntries = 6;  // separator, picture, three lines, separator






// Gives a missing value as the word missing rather than as an empty quoted string, so a FAIL line
// tells an absent value from an empty one.
std::string Quoted(const std::optional<std::wstring>& text) {
  return text ? "\"" + Utf8(*text) + "\"" : "missing";
}

// _wcsicmp makes the comparison ignore case, so a path or class string stored in another case
// still passes; an empty optional always fails.
void CheckText(const std::string& name, const std::optional<std::wstring>& got, const std::wstring& want) {
  Check(name, got && _wcsicmp(got->c_str(), want.c_str()) == 0, "got " + Quoted(got) + ", expected " + Quoted(want));
}


// ---------------------------------------------------------------------------
// Registry (this test is a 64-bit program: it sees the view Explorer reads)

std::optional<std::wstring> RegistryText(HKEY root, const std::wstring& key, const wchar_t* value = nullptr) {
  // The size handed over is one character short of the buffer so the text keeps its terminator.
  // RRF_RT_REG_SZ makes a value of another type fail, and so does a value too long for the buffer;
  // both read as missing.
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (::RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(text);
}

// Only REG_DWORD values are accepted. A missing value or one of another type gives nullopt, which
// compares unequal to any number, such as 1u in CheckAppsEntry.
std::optional<DWORD> RegistryNumber(HKEY root, const std::wstring& key, const wchar_t* value) {
  DWORD number = 0;
  DWORD size = sizeof number;
  if (::RegGetValueW(root, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &number, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return number;
}

std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& key) {
  std::vector<std::wstring> names;
  HKEY handle = nullptr;
  // KEY_WOW64_64KEY opens the 64-bit view explicitly. A key that cannot be opened gives an empty
  // list rather than an error.
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    // The loop ends at the first index that fails, normally at the end of the list; a subkey name
    // longer than 255 characters would also end it there.
    if (::RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // RegEnumKeyExW returns the length without the terminator, so the name is built from exactly
    // that many characters.
    names.emplace_back(name, length);
  }
  ::RegCloseKey(handle);
  return names;
}

std::wstring Association(const wchar_t* extension) {
  return std::wstring(L"SystemFileAssociations\\.") + extension + L"\\";
}

// ---------------------------------------------------------------------------
// COM



// The class a binding names, as Explorer finds it: under the design's
// extension in the merged classes view.
std::optional<CLSID> BoundClass(const wchar_t* extension, const std::wstring& binding) {
  // Reads the binding key's default value. Text that is not a valid class string gives nullopt,
  // just like a missing key, so callers see a single failure case.
  const auto text = RegistryText(HKEY_CLASSES_ROOT, Association(extension) + binding);
  CLSID clsid{};
  if (!text || FAILED(::CLSIDFromString(text->c_str(), &clsid))) return std::nullopt;
  return clsid;
}

// The same shape holds the menu's 24-bit bitmap and the expected dumps read by ReadRawPicture.
// Pictures are compared byte for byte on rows, so both sides must use the same pixel layout and no
// row padding.
struct MenuPicture {
  int width = 0;
  int height = 0;
  std::string rows;  // blue, green, red, top to bottom, no padding
};

MenuPicture ReadBitmap(HBITMAP bitmap) {
  MenuPicture picture;
  BITMAP facts{};
  // On any failure the picture stays 0 by 0 with no rows. That never matches an expected picture,
  // because callers require the expected width to be above zero.
  if (::GetObjectW(bitmap, sizeof facts, &facts) == 0) return picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = facts.bmWidth;
  info.bmiHeader.biHeight = -facts.bmHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const std::size_t row = static_cast<std::size_t>(facts.bmWidth) * 3;
  // DIB rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels in a
  // stride of 16.
  const std::size_t stride = (row + 3) / 4 * 4;
  std::string padded(stride * static_cast<std::size_t>(facts.bmHeight), '\0');
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const int got = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(facts.bmHeight), padded.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  // GetDIBits returns the number of rows it copied; fewer than the bitmap's height counts as a
  // failed read.
  if (got != facts.bmHeight) return picture;
  picture.width = facts.bmWidth;
  picture.height = facts.bmHeight;
  // Copies only the pixel bytes of each padded row and drops the padding, so the result lines up
  // with an unpadded dump.
  for (int y = 0; y < facts.bmHeight; ++y) picture.rows.append(padded, stride * static_cast<std::size_t>(y), row);
  return picture;
}

// The picture fenwix-preview drew, as tests/windows/fixtures.py dumps it.
MenuPicture ReadRawPicture(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  MenuPicture picture;
  // The dump starts with its width and then its height, as little-endian 32-bit numbers, followed
  // by the pixels. A file shorter than this 8-byte header gives an empty picture.
  if (bytes.size() < 8) return picture;
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    // Builds the number from the highest byte down: bytes 10 02 00 00 give 0x210, which is 528.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int>(value);
  };
  picture.width = u32(0);
  picture.height = u32(4);
  // Everything after the header is taken as pixels. Its length is not checked here; it only has to
  // equal the other picture's rows when they are compared.
  picture.rows = bytes.substr(8);
  return picture;
}

std::vector<std::wstring> ReadLines(const fs::path& path) {
  std::vector<std::wstring> lines;
  std::istringstream in(ReadBytes(path));
  // The lines are split on newlines and each one is converted from UTF-8; a carriage return before
  // a newline would stay at the end of its line.
  for (std::string line; std::getline(in, line);) lines.push_back(Wide(line));
  return lines;
}

// ---------------------------------------------------------------------------
// Phase "installed"

void CheckFiles(const fs::path& app) {
  std::set<std::wstring> names;
  std::error_code ec;
  // The error_code form makes a missing folder give no names, so the check fails instead of
  // throwing. The std::set ignores order and lists the names sorted in the FAIL text; the names
  // are compared with their exact case.
  for (const auto& entry : fs::directory_iterator(app, ec)) names.insert(entry.path().filename().native());
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : ", ") + Utf8(name);
  Check("files: the DLL, FENWIX.INI, licence, read-me and uninstaller, nothing else", names == kInstalledFiles,
        "found {" + listed + "}");
}

// The three classes: served by the installed DLL, registered to it,
// apartment threaded and approved.
void CheckClasses(const fs::path& app) {
  const fs::path server = app / L"FENWIXCH.dll";
  // The DLL is loaded directly rather than through COM, so that DllGetClassObject is tested
  // separately from what the registry says.
  const HMODULE dll = ::LoadLibraryW(server.c_str());
  Check("classes: the installed DLL loads", dll != nullptr, "error " + std::to_string(::GetLastError()));
  if (dll == nullptr) return;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // The cast goes through void* to turn the FARPROC into the function type. A missing export
  // leaves it null, and then every class is reported as not served.
  const auto get_class = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
  for (const wchar_t* id : {kContextMenuClsid, kThumbnailClsid, kInfoTipClsid, kPreviewHandlerClsid,
                            kPropertyHandlerClsid}) {
    CLSID clsid{};
    ::CLSIDFromString(id, &clsid);
    ComPtr<IClassFactory> factory;
    const bool served = get_class != nullptr && SUCCEEDED(get_class(clsid, IID_IClassFactory, factory.Out()));
    // The factory is released here, before FreeLibrary below unloads the code that implements it.
    factory.Reset();
    const std::wstring key = std::wstring(L"CLSID\\") + id + L"\\InprocServer32";
    const std::string name = "class " + Utf8(id);
    Check(name + ": served by the installed DLL", served);
    CheckText(name + ": registered to the installed DLL", RegistryText(HKEY_CLASSES_ROOT, key), server.native());
    CheckText(name + ": apartment threaded", RegistryText(HKEY_CLASSES_ROOT, key, L"ThreadingModel"), L"Apartment");
    // The Approved key only has to hold a value named after the class; its text is not checked.
    Check(name + ": approved as a shell extension", RegistryText(HKEY_LOCAL_MACHINE, kApprovedKey, id).has_value());
  }
  ::FreeLibrary(dll);
}

// The three handlers for every design extension, where Explorer looks for
// them; another program's thumbnail handler keeps its place.
void CheckBindings() {
  // Every wrong binding is gathered into one string, so the whole table gives a single PASS or
  // FAIL line that names each extension and slot that is wrong.
  std::string missing;
  for (const wchar_t* extension : kDesignExtensions) {
    const std::wstring key = Association(extension);
    // For the one extension where another program keeps its thumbnail handler, that class is
    // expected instead of ours, while the menu and info tip must still be ours.
    const bool foreign = std::wstring(extension) == kForeignThumbnailExtension;
    const std::wstring thumbnail = foreign ? kForeignThumbnailClsid : kThumbnailClsid;
    const auto menu = RegistryText(HKEY_CLASSES_ROOT, key + kContextMenuBinding);
    const auto thumb = RegistryText(HKEY_CLASSES_ROOT, key + L"ShellEx\\" + kThumbnailSlot);
    const auto tip = RegistryText(HKEY_CLASSES_ROOT, key + L"ShellEx\\" + kInfoTipSlot);
    const auto same = [](const std::optional<std::wstring>& got, const std::wstring& want) {
      return got && _wcsicmp(got->c_str(), want.c_str()) == 0;
    };
    if (!same(menu, kContextMenuClsid)) missing += " ." + Utf8(extension) + " menu " + Quoted(menu);
    if (!same(thumb, thumbnail)) missing += " ." + Utf8(extension) + " thumbnail " + Quoted(thumb);
    if (!same(tip, kInfoTipClsid)) missing += " ." + Utf8(extension) + " info tip " + Quoted(tip);
  }
  Check("bindings: context menu, thumbnail and info tip for the 29 design extensions", missing.empty(), missing);
  CheckText("bindings: another program's thumbnail handler of ." + Utf8(kForeignThumbnailExtension) + " stays",
            RegistryText(HKEY_CLASSES_ROOT,
                         Association(kForeignThumbnailExtension) + L"ShellEx\\" + kThumbnailSlot),
            kForeignThumbnailClsid);

  const std::wstring shared = Association(kSharedSlotExtension) + L"ShellEx\\" + kInfoTipSlot;
  CheckText("bindings: another program's value in the info tip slot of ." + Utf8(kSharedSlotExtension) + " stays",
            RegistryText(HKEY_CLASSES_ROOT, shared, kSharedSlotValue), L"kept");

  std::string bound;
  for (const wchar_t* extension : kExcludedExtensions) {
    const std::wstring key = Association(extension);
    if (RegistryText(HKEY_CLASSES_ROOT, key + kContextMenuBinding)) bound += " ." + Utf8(extension) + " menu";
    // For an excluded extension, a thumbnail or info tip slot counts as bound only when it names
    // one of our classes, so another program's handler there is allowed. Any default value under
    // our menu binding counts.
    for (const auto& [slot, clsid] : {std::pair{kThumbnailSlot, kThumbnailClsid}, {kInfoTipSlot, kInfoTipClsid}}) {
      const auto got = RegistryText(HKEY_CLASSES_ROOT, key + L"ShellEx\\" + slot);
      if (got && _wcsicmp(got->c_str(), clsid) == 0) bound += " ." + Utf8(extension) + " " + Utf8(slot);
    }
  }
  Check("bindings: none for .txt .edr .col .blk .cnd .zip", bound.empty(), bound);
}

// The preview handler and the property handler for every design extension,
// Explorer's lists of the design's properties, and another program's
// handlers left where they are.
void CheckPaneBindings() {
  const auto same = [](const std::optional<std::wstring>& got, const std::wstring& want) {
    return got && _wcsicmp(got->c_str(), want.c_str()) == 0;
  };
  // A property list passes only if it starts with prop: and mentions each of the four names, in
  // any order and among any others.
  const auto lists = [](const std::optional<std::wstring>& got) {
    if (!got || got->rfind(L"prop:", 0) != 0) return false;
    for (const wchar_t* name : {L"Fenwix.Design.Width", L"Fenwix.Design.Height", L"Fenwix.Design.Stitches",
                                L"Fenwix.Design.Colors"}) {
      if (got->find(name) == std::wstring::npos) return false;
    }
    return true;
  };
  std::string missing;
  for (const wchar_t* extension : kDesignExtensions) {
    const std::wstring key = Association(extension);
    const std::wstring ext = extension;
    // For the extensions where another program keeps its preview or property handler, that
    // program's class is expected in place of ours.
    const std::wstring preview = ext == kForeignPreviewExtension ? kForeignPreviewClsid : kPreviewHandlerClsid;
    const std::wstring property = ext == kForeignPropertyExtension ? kForeignPropertyClsid : kPropertyHandlerClsid;
    const auto slot = RegistryText(HKEY_CLASSES_ROOT, key + L"ShellEx\\" + kPreviewSlot);
    // Property handlers are looked up under HKEY_LOCAL_MACHINE, using the extension with its dot,
    // for example PropertyHandlers\.dst.
    const auto handler = RegistryText(HKEY_LOCAL_MACHINE, std::wstring(kPropertyHandlersKey) + L"\\." + ext);
    if (!same(slot, preview)) missing += " ." + Utf8(ext) + " preview " + Quoted(slot);
    if (!same(handler, property)) missing += " ." + Utf8(ext) + " property handler " + Quoted(handler);
    // FullDetails, PreviewDetails and InfoTip are named values on the association key itself, not
    // on a subkey.
    for (const wchar_t* list : {L"FullDetails", L"PreviewDetails", L"InfoTip"}) {
      const auto value = RegistryText(HKEY_CLASSES_ROOT, key, list);
      if (!lists(value)) missing += " ." + Utf8(ext) + " " + Utf8(list) + " " + Quoted(value);
    }
  }
  Check("pane bindings: preview handler, property handler and property lists for the 29 design extensions",
        missing.empty(), missing);
  CheckText("pane bindings: another program's preview handler of ." + Utf8(kForeignPreviewExtension) + " stays",
            RegistryText(HKEY_CLASSES_ROOT, Association(kForeignPreviewExtension) + L"ShellEx\\" + kPreviewSlot),
            kForeignPreviewClsid);
  CheckText("pane bindings: another program's property handler of ." + Utf8(kForeignPropertyExtension) + " stays",
            RegistryText(HKEY_LOCAL_MACHINE, std::wstring(kPropertyHandlersKey) + L"\\." + kForeignPropertyExtension),
            kForeignPropertyClsid);
  std::string bound;
  for (const wchar_t* extension : kExcludedExtensions) {
    const std::wstring key = Association(extension);
    // Unlike the thumbnail and info tip check, any value at all in these places counts as a
    // binding for an excluded extension.
    if (RegistryText(HKEY_CLASSES_ROOT, key + L"ShellEx\\" + kPreviewSlot)) bound += " ." + Utf8(extension) + " preview";
    if (RegistryText(HKEY_LOCAL_MACHINE, std::wstring(kPropertyHandlersKey) + L"\\." + extension)) {
      bound += " ." + Utf8(extension) + " property handler";
    }
    for (const wchar_t* list : {L"FullDetails", L"PreviewDetails", L"InfoTip"}) {
      if (RegistryText(HKEY_CLASSES_ROOT, key, list)) bound += " ." + Utf8(extension) + " " + Utf8(list);
    }
  }
  Check("pane bindings: none for .txt .edr .col .blk .cnd .zip", bound.empty(), bound);
  // Only the presence of the class's named value is checked here, not its text.
  Check("pane bindings: listed among the preview handlers",
        RegistryText(HKEY_LOCAL_MACHINE, kPreviewHandlersKey, kPreviewHandlerClsid).has_value());
  CheckText("pane bindings: the preview handler runs in the shell's 64-bit preview host",
            RegistryText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kPreviewHandlerClsid, L"AppID"),
            kPreviewHostAppId);
}

// The schema of the design's properties: installed beside the DLL with the
// canonical names and the format identifier the handler answers with, and
// registered by Setup (tests/windows/installer_run records the property
// system's calls; see there).
void CheckPropertySchema(const fs::path& app, const fs::path& work) {
  // The names are searched as plain text in the file's bytes. A missing file reads as empty, and
  // the check fails.
  const std::string schema = ReadBytes(app / L"fenwix.propdesc");
  std::string missing;
  for (const char* name : {"Fenwix.Design.Width", "Fenwix.Design.Height", "Fenwix.Design.Stitches",
                           "Fenwix.Design.ThreadChanges", "Fenwix.Design.Colors", "Fenwix.Design.Format",
                           "{FCEA6706-A6DA-4B9E-B54B-D0B9F766AB73}"}) {
    if (schema.find(name) == std::string::npos) missing += std::string(" ") + name;
  }
  Check("property schema: installed with the design's properties", !schema.empty() && missing.empty(), missing);
  // The property handler, created through the .dst binding, answers with
  // the schema's identifiers.
  const auto handler = RegistryText(HKEY_LOCAL_MACHINE, std::wstring(kPropertyHandlersKey) + L"\\.dst");
  CLSID clsid{};
  ComPtr<IInitializeWithStream> init;
  // REGDB_E_CLASSNOTREG stands in for a missing or unparsable binding, so the Check reports a
  // failure code either way and the function stops before using init.
  const HRESULT created =
      handler && SUCCEEDED(::CLSIDFromString(handler->c_str(), &clsid))
          ? ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream, init.Out())
          : REGDB_E_CLASSNOTREG;
  Check("property handler: created through the .dst binding", SUCCEEDED(created), Hex(created));
  if (FAILED(created)) return;
  ComPtr<IStream> stream;
  ::SHCreateStreamOnFileEx((work / L"designs" / L"flower.dst").c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                           FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, reinterpret_cast<IStream**>(stream.Out()));
  // If the design's stream could not be opened, E_FAIL skips Initialize, and the read below fails.
  const HRESULT initialized = stream.p != nullptr ? init->Initialize(stream.p, STGM_READ) : E_FAIL;
  ComPtr<IPropertyStore> store;
  init->QueryInterface(IID_IPropertyStore, store.Out());
  PROPVARIANT value;
  ::PropVariantInit(&value);
  // Built from the same identifier that the schema text is searched for above, so the handler's
  // answer is tied to the installed schema.
  constexpr GUID kFmtid = {0xFCEA6706, 0xA6DA, 0x4B9E, {0xB5, 0x4B, 0xD0, 0xB9, 0xF7, 0x66, 0xAB, 0x73}};
  const PROPERTYKEY stitches{kFmtid, 4};
  // Needs exactly S_OK from Initialize, a property store from the handler, and a successful
  // GetValue.
  const bool read = initialized == S_OK && store.p != nullptr && SUCCEEDED(store->GetValue(stitches, &value));
  const auto lines = ReadLines(work / L"expected" / L"flower.lines");
  // The second expected line holds the size and stitch count. The number read must appear in it as
  // ", N stitches"; for example, 567 must appear as ", 567 stitches".
  const std::wstring size_line = lines.size() >= 2 ? lines[1] : L"";
  // A value of any other type shows as ? so the FAIL text still has something to print.
  const std::wstring count = value.vt == VT_UI4 ? std::to_wstring(value.ulVal) : L"?";
  Check("property handler: the installed DLL gives the stitch count as a number",
        read && value.vt == VT_UI4 && size_line.find(L", " + count + L" stitches") != std::wstring::npos,
        Hex(initialized) + ", type " + std::to_string(value.vt) + ", " + Utf8(count) + " for " + Utf8(size_line));
  ::PropVariantClear(&value);
}

// Exactly one entry, whatever Setup ran before, with what Apps & Features shows.
void CheckAppsEntry(const fs::path& app, const std::wstring& version) {
  // Entries are found by a DisplayName that contains the product name, whatever their key is
  // called, so an entry left under another key by an earlier Setup is counted too.
  std::vector<std::wstring> entries;
  for (const auto& name : SubKeys(HKEY_LOCAL_MACHINE, kUninstallKey)) {
    const auto shown = RegistryText(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey) + L"\\" + name, L"DisplayName");
    if (shown && shown->find(L"Fenwix") != std::wstring::npos) entries.push_back(name);
  }
  Check("apps entry: exactly one", entries.size() == 1, std::to_string(entries.size()) + " entries");
  // The remaining checks need exactly one entry; with none or several there is no single key to
  // read.
  if (entries.size() != 1) return;
  const std::wstring key = std::wstring(kUninstallKey) + L"\\" + entries.front();
  // UninstallString is the quoted uninstaller path, and QuietUninstallString is that same text
  // followed by /S.
  const std::wstring uninstaller = L"\"" + (app / L"Uninstall.exe").native() + L"\"";
  CheckText("apps entry: DisplayName", RegistryText(HKEY_LOCAL_MACHINE, key, L"DisplayName"), L"Fenwix preview");
  CheckText("apps entry: DisplayVersion", RegistryText(HKEY_LOCAL_MACHINE, key, L"DisplayVersion"), version);
  Check("apps entry: Publisher", !RegistryText(HKEY_LOCAL_MACHINE, key, L"Publisher").value_or(L"").empty());
  // DisplayIcon names the installed DLL with icon index 0.
  CheckText("apps entry: DisplayIcon", RegistryText(HKEY_LOCAL_MACHINE, key, L"DisplayIcon"),
            (app / L"FENWIXCH.dll").native() + L",0");
  CheckText("apps entry: InstallLocation", RegistryText(HKEY_LOCAL_MACHINE, key, L"InstallLocation"), app.native());
  CheckText("apps entry: UninstallString", RegistryText(HKEY_LOCAL_MACHINE, key, L"UninstallString"), uninstaller);
  CheckText("apps entry: QuietUninstallString", RegistryText(HKEY_LOCAL_MACHINE, key, L"QuietUninstallString"),
            uninstaller + L" /S");
  std::error_code ec;
  // EstimatedSize is in KiB and must be at least the DLL's own size: a 300000-byte DLL gives 292.
  // A missing DLL makes file_size return the largest value, so this check fails.
  const auto dll_kib = fs::file_size(app / L"FENWIXCH.dll", ec) / 1024;
  const auto size = RegistryNumber(HKEY_LOCAL_MACHINE, key, L"EstimatedSize");
  Check("apps entry: EstimatedSize counts the installed files", size && *size >= dll_kib,
        size ? std::to_string(*size) + " KiB" : "missing");
  // An absent value is an empty optional, which compares unequal to 1u, so it fails.
  Check("apps entry: NoModify and NoRepair",
        RegistryNumber(HKEY_LOCAL_MACHINE, key, L"NoModify") == 1u &&
            RegistryNumber(HKEY_LOCAL_MACHINE, key, L"NoRepair") == 1u);
}

std::optional<std::wstring> VersionText(const std::vector<char>& block, const wchar_t* name) {
  void* text = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  // Only the string table named 040904B0 is read. A failed query or a zero length counts as
  // missing.
  if (!::VerQueryValueW(block.data(), query.c_str(), &text, &length) || length == 0) return std::nullopt;
  return std::wstring(static_cast<const wchar_t*>(text));
}

// What Explorer's Properties > Details shows of the installed DLL.
void CheckVersionResource(const fs::path& app, const std::wstring& version) {
  const fs::path dll = app / L"FENWIXCH.dll";
  const DWORD size = ::GetFileVersionInfoSizeW(dll.c_str(), nullptr);
  std::vector<char> block(size);
  Check("version resource: present", size > 0 && ::GetFileVersionInfoW(dll.c_str(), 0, size, block.data()));
  if (size == 0) return;
  CheckText("version resource: FileVersion", VersionText(block, L"FileVersion"), version);
  CheckText("version resource: ProductVersion", VersionText(block, L"ProductVersion"), version);
  CheckText("version resource: ProductName", VersionText(block, L"ProductName"), L"Fenwix preview");
  for (const wchar_t* name : {L"FileDescription", L"CompanyName", L"LegalCopyright"}) {
    Check("version resource: " + Utf8(name), !VersionText(block, name).value_or(L"").empty());
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query returns the fixed block. A block shorter than VS_FIXEDFILEINFO is ignored and
  // leaves numbers empty, which fails the check below.
  const bool has_fixed = ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                         length >= sizeof(VS_FIXEDFILEINFO);
  std::wstring numbers;
  if (has_fixed) {
    // The four numbers come from the high and low words: MS 0x00010002 and LS 0x00030004 give
    // 1.2.3.4. This text must equal VERSION apart from case.
    numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
              L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
              std::to_wstring(LOWORD(fixed->dwFileVersionLS));
  }
  CheckText("version resource: fixed file version", numbers, version);
}

// A right-click on the design, through the class bound to its extension.
void CheckContextMenu(const fs::path& work) {
  const fs::path design = work / L"designs" / L"flower.dst";
  const auto clsid = BoundClass(L"dst", kContextMenuBinding);
  Check("context menu: class read from the .dst binding", clsid.has_value());
  if (!clsid) return;
  ComPtr<IShellExtInit> init;
  // Created from the class found in the binding, so the registry's InprocServer32 entry, not a
  // direct load, is what brings in the DLL.
  const HRESULT created = ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, init.Out());
  Check("context menu: created from the registry", SUCCEEDED(created), Hex(created));
  if (FAILED(created)) return;
  ComPtr<IContextMenu> menu;
  init->QueryInterface(IID_IContextMenu, menu.Out());
  // DropData lives on this stack and its Release never deletes it, so it must outlive the
  // handler's use of it within this function.
  DropData data({design.native()});
  const HRESULT initialized = init->Initialize(nullptr, &data, nullptr);
  Check("context menu: Initialize with the design", initialized == S_OK, Hex(initialized));
  const HMENU popup = ::CreatePopupMenu();
  // Entries are inserted at position 0 of the empty popup, using the identifiers from kFirstId to
  // kLastId.
  const HRESULT queried = menu.p != nullptr ? menu->QueryContextMenu(popup, 0, kFirstId, kLastId, CMF_NORMAL) : E_FAIL;
  Check("context menu: entries inserted", SUCCEEDED(queried) && ::GetMenuItemCount(popup) == kMenuEntries,
        Hex(queried) + ", " + std::to_string(::GetMenuItemCount(popup)) + " items");
  // Items are read only when the count matches, so that position 1 holds the picture and positions
  // 2 to 4 hold the lines.
  if (::GetMenuItemCount(popup) == kMenuEntries) {
    // The installed FENWIX.INI holds the defaults: the same lines and
    // picture as fenwix-preview without settings.
    const auto lines = ReadLines(work / L"expected" / L"flower.lines");
    for (int i = 0; i < 3; ++i) {
      wchar_t text[512] = {};
      ::GetMenuStringW(popup, static_cast<UINT>(2 + i), text, 512, MF_BYPOSITION);
      CheckText("context menu: line " + std::to_string(i + 1), std::wstring(text),
                i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : L"(no expected line)");
    }
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    // MIIM_TYPE returns fType and, for a bitmap entry, the HBITMAP in dwTypeData.
    item.fMask = MIIM_TYPE;
    ::GetMenuItemInfoW(popup, 1, TRUE, &item);
    // An item that is not a bitmap leaves a 0 by 0 picture, which fails.
    const MenuPicture got = (item.fType & MFT_BITMAP) != 0 ? ReadBitmap(reinterpret_cast<HBITMAP>(item.dwTypeData))
                                                            : MenuPicture{};
    const MenuPicture want = ReadRawPicture(work / L"expected" / L"flower.raw");
    // want.width > 0 keeps a missing dump from matching a failed read, since both would be 0 by 0
    // with empty rows.
    Check("context menu: picture as fenwix-preview draws it with the installed settings",
          want.width > 0 && got.width == want.width && got.height == want.height && got.rows == want.rows,
          "got " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
              std::to_string(want.width) + "x" + std::to_string(want.height) +
              (got.width == want.width && got.height == want.height ? " with other pixels" : ""));
  }
  ::DestroyMenu(popup);
}

// Explorer's thumbnail process: the class bound to the extension, given the
// design as a stream, asked for a 256-pixel thumbnail.
void CheckThumbnail(const fs::path& work) {
  const fs::path design = work / L"designs" / L"flower.dst";
  const auto clsid = BoundClass(L"dst", std::wstring(L"ShellEx\\") + kThumbnailSlot);
  Check("thumbnail: class read from the .dst binding", clsid.has_value());
  if (!clsid) return;
  ComPtr<IInitializeWithStream> init;
  const HRESULT created =
      ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream, init.Out());
  Check("thumbnail: created from the registry", SUCCEEDED(created), Hex(created));
  if (FAILED(created)) return;
  ComPtr<IStream> stream;
  ::SHCreateStreamOnFileEx(design.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                           reinterpret_cast<IStream**>(stream.Out()));
  // If the stream could not be opened, Initialize is skipped with E_FAIL.
  const HRESULT initialized = stream.p != nullptr ? init->Initialize(stream.p, STGM_READ) : E_FAIL;
  Check("thumbnail: Initialize with the design's stream", initialized == S_OK, Hex(initialized));
  ComPtr<IThumbnailProvider> provider;
  // The interface identifier comes from harness.h. If the query fails, provider stays null and
  // GetThumbnail is skipped with E_FAIL.
  init->QueryInterface(kThumbnailProviderIid, provider.Out());
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  const HRESULT made = provider.p != nullptr ? provider->GetThumbnail(kThumbnailRequest, &bitmap, &alpha) : E_FAIL;
  Check("thumbnail: GetThumbnail gives an ARGB picture", made == S_OK && bitmap != nullptr && alpha == WTSAT_ARGB,
        Hex(made) + ", alpha type " + std::to_string(alpha));
  // Any bitmap that came back is compared, even when the checks above failed.
  if (bitmap == nullptr) return;
  // The picture as fenwix-preview --thumbnail draws it: the same colours
  // wherever something is sewn, the same transparency everywhere.
  BITMAP facts{};
  ::GetObjectW(bitmap, sizeof facts, &facts);
  // At 32 bits per pixel every row is a multiple of four bytes, so this buffer has no padding and
  // lines up with the dump's RGBA rows.
  std::string bgra(static_cast<std::size_t>(facts.bmWidth) * static_cast<std::size_t>(facts.bmHeight) * 4, '\0');
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = facts.bmWidth;
  info.bmiHeader.biHeight = -facts.bmHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(facts.bmHeight), bgra.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  const MenuPicture want = ReadRawPicture(work / L"expected" / L"flower-thumbnail.rgba");
  std::string why = "got " + std::to_string(facts.bmWidth) + "x" + std::to_string(facts.bmHeight) + ", expected " +
                    std::to_string(want.width) + "x" + std::to_string(want.height);
  // The sizes must agree before the pixel loop, because the loop indexes both buffers with the
  // same offset.
  bool same = want.width > 0 && rows == facts.bmHeight && facts.bmWidth == want.width &&
              facts.bmHeight == want.height && want.rows.size() == bgra.size();
  for (std::size_t at = 0; same && at < bgra.size(); at += 4) {
    const auto* got = reinterpret_cast<const unsigned char*>(bgra.data() + at);
    const auto* rgba = reinterpret_cast<const unsigned char*>(want.rows.data() + at);
    // Alpha must match at every pixel, and colour only where something is sewn. The order is
    // swapped: our B, G, R of 10 20 30 matches the dump's R, G, B of 30 20 10.
    same = got[3] == rgba[3] && (rgba[3] == 0 || (got[0] == rgba[2] && got[1] == rgba[1] && got[2] == rgba[0]));
    // The loop stops at the first pixel that differs, and its index goes into the FAIL line.
    if (!same) why = "pixel " + std::to_string(at / 4) + " differs";
  }
  Check("thumbnail: picture as fenwix-preview --thumbnail draws it", same, why);
}

// Explorer's tooltip over the design: the class bound to the extension,
// loaded with the design's path.
void CheckInfoTip(const fs::path& work) {
  const fs::path design = work / L"designs" / L"flower.dst";
  const auto clsid = BoundClass(L"dst", std::wstring(L"ShellEx\\") + kInfoTipSlot);
  Check("info tip: class read from the .dst binding", clsid.has_value());
  if (!clsid) return;
  ComPtr<IPersistFile> file;
  // The info tip class is created for IPersistFile and loaded from the design's path rather than
  // from a stream.
  const HRESULT created = ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.Out());
  Check("info tip: created from the registry", SUCCEEDED(created), Hex(created));
  if (FAILED(created)) return;
  const HRESULT loaded = file->Load(design.c_str(), STGM_READ);
  ComPtr<IQueryInfo> info;
  file->QueryInterface(IID_IQueryInfo, info.Out());
  wchar_t* tip = nullptr;
  // GetInfoTip is called only after a successful Load and only when the handler answers for
  // IQueryInfo.
  const HRESULT got = SUCCEEDED(loaded) && info.p != nullptr ? info->GetInfoTip(QITIPF_DEFAULT, &tip) : E_FAIL;
  // CoTaskMemFree does nothing with a null pointer, so the tip is freed whether or not one was
  // given.
  const std::wstring text = tip != nullptr ? tip : L"";
  ::CoTaskMemFree(tip);
  // The menu's size and colour lines, as the installed settings give them.
  const auto lines = ReadLines(work / L"expected" / L"flower.lines");
  const std::wstring want = lines.size() >= 3 ? lines[1] + L"\n" + lines[2] : L"(no expected lines)";
  Check("info tip: the menu's size and colour lines", got == S_OK && text == want,
        Hex(got) + ", \"" + Utf8(text) + "\"");
}

// Runs every check in order, and a failure in one does not stop the next. Results go to the tally,
// which wmain reports, so this function always returns 0.
int Installed(const fs::path& work, const fs::path& app, const std::wstring& version) {
  CheckFiles(app);
  CheckClasses(app);
  CheckBindings();
  CheckPaneBindings();
  CheckPropertySchema(app, work);
  CheckAppsEntry(app, version);
  CheckVersionResource(app, version);
  CheckContextMenu(work);
  CheckThumbnail(work);
  CheckInfoTip(work);
  return 0;
}

// ---------------------------------------------------------------------------
// Phase "viewer"

// FENWIX.EXE missing (installer_run moves it aside, as if deleted by hand):
// each of the four commands fails, and says which program is missing, where
// it was looked for and what to do.
int Viewer(const fs::path& work, const fs::path& app) {
  Check("viewer: FENWIX.EXE is missing", !fs::exists(app / L"FENWIX.EXE"));
  const auto clsid = BoundClass(L"dst", kContextMenuBinding);
  ComPtr<IShellExtInit> init;
  const HRESULT created = clsid ? ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                                     init.Out())
                                : REGDB_E_CLASSNOTREG;
  Check("viewer: the menu handler is created through its binding", SUCCEEDED(created), Hex(created));
  // Returning here still lets wmain print the tally, including this failure.
  if (FAILED(created)) return 0;
  ComPtr<IContextMenu> menu;
  init->QueryInterface(IID_IContextMenu, menu.Out());
  DropData data({(work / L"designs" / L"flower.dst").native()});
  init->Initialize(nullptr, &data, nullptr);
  const HMENU popup = ::CreatePopupMenu();
  // QueryContextMenu must run before InvokeCommand so that the commands exist; its result is not
  // checked in this phase.
  menu->QueryContextMenu(popup, 0, kFirstId, kLastId, CMF_NORMAL);
  // The expected box text uses CR LF line breaks and puts the install folder on a line of its own.
  const std::wstring want = L"Cannot view the design: the Fenwix viewer FENWIX.EXE is not in the folder\r\n" +
                            app.native() +
                            L"\r\n\r\nInstall Fenwix with its viewer (run its Setup again), or put FENWIX.EXE "
                            L"into that folder.";
  // The hook watches only this thread, so only the boxes that InvokeCommand opens here are seen,
  // and WatchDialogs closes each one with OK as it activates.
  hook = ::SetWindowsHookExW(WH_CBT, WatchDialogs, nullptr, ::GetCurrentThreadId());
  for (UINT offset = 0; offset < 4; ++offset) {
    // The count taken before each call lets each command be checked for exactly one new box.
    const int boxes = seen_box.count;
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // MAKEINTRESOURCEA passes the offset as a command number rather than a verb string, so offsets
    // 0 to 3 select the handler's first four commands.
    info.lpVerb = MAKEINTRESOURCEA(offset);
    info.nShow = SW_SHOWNORMAL;
    const HRESULT result = menu->InvokeCommand(&info);
    const std::string label = "viewer: command " + std::to_string(offset);
    // Each command must fail with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), not with a generic
    // failure code.
    Check(label + " fails with the system's reason", result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), Hex(result));
    Check(label + " shows one error box", seen_box.count == boxes + 1 && seen_box.error_icon,
          std::to_string(seen_box.count - boxes) + " boxes");
    CheckText(label + ": the box names FENWIX.EXE, the folder and what to do", seen_box.text, want);
  }
  ::UnhookWindowsHookEx(hook);
  ::DestroyMenu(popup);
  return 0;
}

// ---------------------------------------------------------------------------
// Phase "hold"

int Hold(const fs::path& work) {
  const auto clsid = BoundClass(L"dst", kContextMenuBinding);
  ComPtr<IShellExtInit> init;
  const HRESULT created = clsid ? ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                                     init.Out())
                                : REGDB_E_CLASSNOTREG;
  Check("hold: the installed DLL is loaded through its binding", SUCCEEDED(created), Hex(created));
  // Creating the holding file tells the run script that the DLL is loaded; init keeps the handler
  // alive until this function returns.
  std::ofstream(work / L"holding").put('\n');
  // Released by the run script once Setup is done; never longer than two minutes.
  for (int i = 0; i < 1200 && !fs::exists(work / L"release"); ++i) ::Sleep(100);
  // Only on return does init's destructor release the handler, so the DLL stays in use for the
  // whole wait, which gives up after 1200 rounds of 100 ms.
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Fewer than three arguments after the program's name is a usage error and exits with code 2.
  if (argc < 4) {
    std::fprintf(stderr, "usage: fenwix_installer_test installed|hold|viewer WORK APP [VERSION]\n");
    return 2;
  }
  const std::wstring phase = argv[1];
  const fs::path work = argv[2];
  const fs::path app = argv[3];
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The installed phase needs the VERSION argument as well. Without it the phase falls through to
  // unknown phase and exits with 2.
  if (phase == L"installed" && argc == 5) {
    Installed(work, app, argv[4]);
  } else if (phase == L"hold") {
    Hold(work);
  } else if (phase == L"viewer") {
    Viewer(work, app);
  } else {
    std::fprintf(stderr, "unknown phase\n");
    return 2;
  }
  ::CoUninitialize();
  // The summary line follows all PASS and FAIL lines. The exit code is 1 if any check failed and 0
  // otherwise.
  std::printf("phase %s: %d passed, %d failed\n", Utf8(phase).c_str(), tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}
