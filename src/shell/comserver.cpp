// FENWIXCH.dll as an in-process COM server: the class factories of the
// context-menu handler, the thumbnail provider and the info tip, the library
// entry, and the four exports.
#include <olectl.h>
#include <oleauto.h>

#include <array>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/contextmenu.h"
#include "shell/infotip.h"
#include "shell/longpath.h"
#include "shell/server.h"
#include "shell/thumbnail.h"

namespace fenwix::shell {

namespace {

// Process-wide by nature: the module handle comes once from the loader, and
// the counts are what DllCanUnloadNow answers from.
HMODULE server_module = nullptr;
std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};

// Creates a new `Handler` for every request (multiple instancing). It lives
// as long as the library, but every reference a client holds keeps the
// library loaded: DllCanUnloadNow counts them with the live objects.
template <typename Handler>
class TFenwixFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ObjectCreated();
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ObjectDestroyed();
    return --references_;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* handler = new (std::nothrow) Handler;
    if (handler == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = handler->QueryInterface(iid, object);
    handler->Release();
    return result;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++server_locks;
    } else {
      --server_locks;
    }
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{0};  // the clients' references only
};

// The factories, made when the library is loaded.
TFenwixFactory<TFenwixContextMenu> context_menu_factory;
TFenwixFactory<TFenwixThumbnailProvider> thumbnail_factory;
TFenwixFactory<TFenwixInfoTip> info_tip_factory;

// What the library serves and registers: each class with its description;
// all are apartment threaded, none has a programmatic identifier.
struct ServedClass {
  const CLSID& clsid;
  const wchar_t* description;
  IClassFactory& factory;
};
const std::array<ServedClass, 3> kServedClasses{{
    {kContextMenuClsid, L"Fenwix Context Menu Interface", context_menu_factory},
    {kThumbnailProviderClsid, L"Fenwix Thumbnail Provider", thumbnail_factory},
    {kInfoTipClsid, L"Fenwix Info Tip", info_tip_factory},
}};

constexpr wchar_t kSettingsFile[] = L"FENWIX.INI";

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40];
  return ::StringFromGUID2(guid, text, 40) > 0 ? text : L"";
}

std::wstring ClassKey(REFCLSID clsid) { return L"CLSID\\" + GuidText(clsid); }

bool SetRegistryText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result =
      ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  ::RegCloseKey(handle);
  return true;
}

// The keys a registration makes: those that were not there before are
// removed again unless the whole registration succeeds, so that a failure
// part-way leaves no class behind that points at a half-registered server.
class RegistrationUndo {
 public:
  RegistrationUndo() = default;
  RegistrationUndo(const RegistrationUndo&) = delete;
  RegistrationUndo& operator=(const RegistrationUndo&) = delete;
  ~RegistrationUndo() {
    if (done_) return;
    for (auto key = made_.rbegin(); key != made_.rend(); ++key) ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key->c_str());
  }
  // Call before writing under `key`.
  void Track(const std::wstring& key) {
    if (!KeyExists(key)) made_.push_back(key);
  }
  void Done() { done_ = true; }

 private:
  std::vector<std::wstring> made_;
  bool done_ = false;
};

std::wstring TypeLibraryKey() {
  return L"TypeLib\\" + GuidText(kTypeLibraryId) + L"\\" + std::to_wstring(kTypeLibraryMajor) + L"." +
         std::to_wstring(kTypeLibraryMinor);
}

constexpr SYSKIND kTypeLibrarySystem = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

}  // namespace

HMODULE ServerModule() { return server_module; }

std::wstring ServerModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(server_module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::filesystem::path ServerFolder() {
  const std::wstring path = ServerModulePath();
  if (path.empty()) throw std::runtime_error("no module path");
  return std::filesystem::path(path).parent_path();
}

std::filesystem::path SettingsPath() { return ExtendedLengthPath((ServerFolder() / kSettingsFile).native()); }

void ObjectCreated() { ++live_objects; }
void ObjectDestroyed() { --live_objects; }

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace fenwix::shell

using namespace fenwix::shell;

// The statically linked C++ runtime's own release of what it keeps for the
// life of a program (its emergency exception arena among them).
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    server_module = instance;
    ::DisableThreadLibraryCalls(instance);
  }
  // Unloaded by FreeLibrary (not at the process's end, when the system takes
  // everything back): a host that loads and frees the library again and
  // again would otherwise lose that memory each time.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ServedClass& served : kServedClasses) {
    if (clsid == served.clsid) return served.factory.QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return live_objects == 0 && server_locks == 0 ? S_OK : S_FALSE; }

// Each class key with its description, InprocServer32 with the library's
// path and threading model, and the type library; no programmatic
// identifier. All or nothing.
STDAPI DllRegisterServer() {
  try {
    const std::wstring path = ServerModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    RegistrationUndo undo;
    for (const ServedClass& served : kServedClasses) {
      const std::wstring key = ClassKey(served.clsid);
      undo.Track(key);
      if (!SetRegistryText(key, nullptr, served.description) ||
          !SetRegistryText(key + L"\\InprocServer32", nullptr, path) ||
          !SetRegistryText(key + L"\\InprocServer32", L"ThreadingModel", kThreadingModel)) {
        return SELFREG_E_CLASS;
      }
    }
    ITypeLib* library = nullptr;
    if (FAILED(::LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library))) return SELFREG_E_TYPELIB;
    library->Release();
    undo.Done();
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Removes what DllRegisterServer wrote; what is already gone is no failure.
// The type library's key is looked at first: the error code of unregistering
// a library that is not there differs between systems.
STDAPI DllUnregisterServer() {
  try {
    const HRESULT library = KeyExists(TypeLibraryKey())
                                ? ::UnRegisterTypeLib(kTypeLibraryId, kTypeLibraryMajor, kTypeLibraryMinor,
                                                      kTypeLibraryLocale, kTypeLibrarySystem)
                                : S_OK;
    bool classes_gone = true;
    for (const ServedClass& served : kServedClasses) {
      const LONG key = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(served.clsid).c_str());
      classes_gone = classes_gone && (key == ERROR_SUCCESS || key == ERROR_FILE_NOT_FOUND);
    }
    if (!classes_gone) return SELFREG_E_CLASS;
    if (FAILED(library)) return SELFREG_E_TYPELIB;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
