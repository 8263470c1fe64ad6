#include "shell/contextmenu.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <new>
#include <string_view>

#include "platform/dib_win32.h"
#include "preview/menutext.h"
#include "preview/preview.h"
#include "preview/settings.h"
#include "render/formaticon.h"
#include "shell/longpath.h"
#include "shell/server.h"

namespace fenwix::shell {

namespace {

constexpr wchar_t kMainApplication[] = L"FENWIX.EXE";
constexpr std::string_view kHelpText = "View selected design in Fenwix";
constexpr std::wstring_view kHelpTextWide = L"View selected design in Fenwix";
constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kInvokeFailedText[] = L"Error obtaining design information.";
constexpr UINT kCommandCount = 4;  // bitmap, name, size line, colour line

HRESULT CommandsUsed(UINT count) { return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, count); }

// Whether the host's identifiers first..last (both included) leave room for
// all our commands.
bool CommandsFit(UINT first, UINT last) { return last >= first && last - first >= kCommandCount - 1; }

// Text in the code page of the system, as the ANSI members of a command
// structure carry it.
std::wstring WidenAnsi(const char* text) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

// A menu shows "&x" as an accelerator on x; "&&" is the ampersand itself.
std::wstring MenuText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

std::wstring SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  if (text != nullptr) ::LocalFree(text);
  return message;
}

// The storage medium of a data object, released on every path.
class StorageMedium {
 public:
  StorageMedium() = default;
  ~StorageMedium() {
    if (filled_) ::ReleaseStgMedium(&medium_);
  }
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;

  HRESULT Get(IDataObject* data, FORMATETC& format) {
    const HRESULT result = data->GetData(&format, &medium_);
    filled_ = SUCCEEDED(result);
    return result;
  }
  HDROP Drop() const { return static_cast<HDROP>(medium_.hGlobal); }

 private:
  STGMEDIUM medium_{};
  bool filled_ = false;
};

// The three text entries below the picture.
struct MenuTexts {
  std::wstring name;
  std::wstring first_line;
  std::wstring second_line;
};

// Inserts separator, bitmap, the three texts and separator at index..index+5.
// All or nothing: a failed insertion takes the earlier ones out again.
bool InsertEntries(HMENU menu, UINT index, UINT first, HBITMAP picture, const MenuTexts& texts) {
  struct Entry {
    UINT flags;
    UINT_PTR id;
    const wchar_t* content;
  };
  const std::array<Entry, 6> entries{{
      {MF_SEPARATOR, 0, nullptr},
      {MF_BITMAP, first, reinterpret_cast<const wchar_t*>(picture)},
      {MF_STRING, first + 1, texts.name.c_str()},
      {MF_STRING, first + 2, texts.first_line.c_str()},
      {MF_STRING, first + 3, texts.second_line.c_str()},
      {MF_SEPARATOR, 0, nullptr},
  }};
  UINT inserted = 0;
  for (const Entry& entry : entries) {
    if (!::InsertMenuW(menu, index + inserted, MF_BYPOSITION | entry.flags, entry.id, entry.content)) {
      while (inserted-- > 0) ::RemoveMenu(menu, index, MF_BYPOSITION);
      return false;
    }
    ++inserted;
  }
  return true;
}

}  // namespace

std::wstring LaunchFailureText(DWORD error, const std::wstring& folder) {
  const std::wstring program = std::wstring(kMainApplication);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return L"Cannot view the design: the Fenwix viewer " + program + L" is not in the folder\r\n" + folder +
           L"\r\n\r\nInstall Fenwix with its viewer (run its Setup again), or put " + program +
           L" into that folder.";
  }
  return L"Failed to execute Fenwix (" + folder + L"\\" + program + L"):\r\n\r\n" + SystemMessage(error);
}

TFenwixContextMenu::TFenwixContextMenu() = default;

TFenwixContextMenu::~TFenwixContextMenu() {
  for (HBITMAP picture : pictures_) ::DeleteObject(picture);
}

HRESULT TFenwixContextMenu::Initialize(PCIDLIST_ABSOLUTE /*folder*/, IDataObject* data, HKEY /*file_type*/) {
  // A failed call leaves no file behind: the menu must not show an earlier one.
  file_name_.clear();
  if (data == nullptr) return E_FAIL;
  try {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    StorageMedium medium;
    if (const HRESULT result = medium.Get(data, format); FAILED(result)) return result;
    if (::DragQueryFileW(medium.Drop(), 0xFFFFFFFF, nullptr, 0) != 1) return E_FAIL;
    // The whole path, whatever its length and characters.
    const UINT length = ::DragQueryFileW(medium.Drop(), 0, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    name.resize(::DragQueryFileW(medium.Drop(), 0, name.data(), length + 1));
    file_name_ = std::move(name);
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TFenwixContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) {
  // A double click's default action is none of ours; identifiers that do not
  // all fit would clash with the host's own.
  if ((flags & CMF_DEFAULTONLY) != 0 || !CommandsFit(first, last) || file_name_.empty()) return CommandsUsed(0);
  // The host only invokes a command and never shows this menu: the
  // identifiers are ours, the preview is not worth its time.
  if ((flags & CMF_OPTIMIZEFORINVOKE) != 0) return CommandsUsed(kCommandCount);
  // Nothing may reach the shell: any failure of these steps means no entries.
  try {
    const PreviewSettings settings = ReadPreviewSettings(SettingsPath());
    // The engine opens the long form; the shell's icon and the shown name
    // come from the path as the shell gave it.
    const std::filesystem::path design(file_name_);
    const std::filesystem::path design_to_open(ExtendedLengthPath(file_name_));

    Surface bitmap;
    MenuTexts texts;
    texts.name = MenuText(NativeFileName(design));
    const PreviewResult preview = PreviewDesign(design_to_open, PreviewParams::From(settings), bitmap, &canvas_);
    if (preview.ok) {
      texts.first_line = MenuText(Widen(SizeLine(preview.output.info, settings.units_mms)));
      texts.second_line = MenuText(Widen(ColorLine(preview.output.info)));
    } else if (DrawFormatIcon(ServerModule(), design, bitmap, settings.image_width, settings.image_height, true)) {
      texts.first_line = MenuText(Widen(kCannotDisplayText));
      texts.second_line = MenuText(Widen(kProbablyCorruptText));
    } else {
      return CommandsUsed(0);
    }

    // The menu's own copy of the picture; the surface goes with this call,
    // the copy with this handler.
    pictures_.reserve(pictures_.size() + 1);
    const HBITMAP picture = CreateDibFromSurface(bitmap);
    if (picture == nullptr) return E_OUTOFMEMORY;
    if (!InsertEntries(menu, index, first, picture, texts)) {
      ::DeleteObject(picture);
      return E_FAIL;
    }
    pictures_.push_back(picture);
    return CommandsUsed(kCommandCount);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFenwixContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  if (info == nullptr || info->cbSize < sizeof(CMINVOKECOMMANDINFO)) return E_INVALIDARG;
  // With CMIC_MASK_UNICODE the extended structure's wide verb is the one
  // that counts (the ANSI one may hold anything); without it, the ANSI.
  const CMINVOKECOMMANDINFOEX* wide = info->cbSize >= sizeof(CMINVOKECOMMANDINFOEX) &&
                                              (info->fMask & CMIC_MASK_UNICODE) != 0
                                          ? reinterpret_cast<const CMINVOKECOMMANDINFOEX*>(info)
                                          : nullptr;
  const bool quiet = (info->fMask & CMIC_MASK_FLAG_NO_UI) != 0;
  const HWND window = info->hwnd;
  try {
    // A verb as text: we have none, and failing lets the shell offer it to
    // the handler that has it.
    const bool verb_is_offset = wide != nullptr ? IS_INTRESOURCE(wide->lpVerbW) : IS_INTRESOURCE(info->lpVerb);
    if (!verb_is_offset) return E_FAIL;
    const UINT offset = LOWORD(wide != nullptr ? reinterpret_cast<UINT_PTR>(wide->lpVerbW)
                                               : reinterpret_cast<UINT_PTR>(info->lpVerb));
    if (offset >= kCommandCount) return E_INVALIDARG;
    if (file_name_.empty()) return E_FAIL;  // no design, nothing to view
    // A host that fills only the ANSI folder still gets it.
    std::wstring folder;
    if (wide != nullptr && wide->lpDirectoryW != nullptr) {
      folder = wide->lpDirectoryW;
    } else if (info->lpDirectory != nullptr) {
      folder = WidenAnsi(info->lpDirectory);
    }
    const DWORD error = LaunchMainApplication(file_name_, folder, info->nShow);
    if (error == 0) return S_OK;
    if (!quiet) {
      const std::wstring text = LaunchFailureText(error, ServerFolder().native());
      ::MessageBoxW(window, text.c_str(), kErrorCaption, MB_ICONERROR);
    }
    return HRESULT_FROM_WIN32(error);
  } catch (...) {
    if (!quiet) ::MessageBoxW(window, kInvokeFailedText, kErrorCaption, MB_ICONERROR);
    return E_FAIL;
  }
}

namespace {

// Copies at most size - 1 characters and a terminator, cutting the text.
template <typename Char>
void CopyCut(std::basic_string_view<Char> text, Char* buffer, UINT size) {
  if (size == 0) return;
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = Char(0);
}

}  // namespace

HRESULT TFenwixContextMenu::GetCommandString(UINT_PTR command, UINT kind, UINT* /*reserved*/, CHAR* buffer,
                                             UINT size) {
  try {
    switch (kind & ~static_cast<UINT>(GCS_UNICODE)) {
      case GCS_VALIDATEA:  // is the command ours?
        return command < kCommandCount ? S_OK : S_FALSE;
      case GCS_HELPTEXTA:
        break;
      default:  // verbs and their icons: we have none
        return E_INVALIDARG;
    }
    if (command >= kCommandCount || buffer == nullptr) return E_INVALIDARG;
    if ((kind & GCS_UNICODE) != 0) {
      CopyCut(kHelpTextWide, reinterpret_cast<wchar_t*>(buffer), size);
    } else {
      CopyCut(kHelpText, buffer, size);
    }
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

DWORD LaunchMainApplication(const std::wstring& design, const std::wstring& folder, int show) {
  const std::filesystem::path server_folder = ServerFolder();
  const std::wstring program = (server_folder / kMainApplication).native();
  std::wstring command_line = L"\"" + program + L"\" \"" + design + L"\"";
  // Its own folder rather than whatever folder the host happens to be in.
  const std::wstring start_in = folder.empty() ? server_folder.native() : folder;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, start_in.c_str(),
                        &startup, &process)) {
    const DWORD error = ::GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
  }
  // Not waited for: the handles are only closed.
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

}  // namespace fenwix::shell
