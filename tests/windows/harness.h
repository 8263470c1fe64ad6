// What the Windows test programs share: text conversion, the PASS/FAIL
// lines the run scripts count, a COM pointer that releases itself, registry
// and window texts, and the probes of leaked handles.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fenwix::wintest {

// Declared by mingw-w64 but missing from its libuuid.a.
inline constexpr IID kThumbnailProviderIid = {
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

inline std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The checks of one test program.
struct Tally {
  int passed = 0;
  int failed = 0;
};
inline Tally tally;

// One "PASS name" or "FAIL name: why" line.
inline void Check(const std::string& name, bool ok, const std::string& why = {}) {
  if (ok) {
    ++tally.passed;
    std::printf("PASS %s\n", name.c_str());
  } else {
    ++tally.failed;
    std::printf("FAIL %s: %s\n", name.c_str(), why.empty() ? "check failed" : why.c_str());
  }
  std::fflush(stdout);
}

inline void CheckResult(const std::string& name, HRESULT got, HRESULT want) {
  Check(name, got == want, "returned " + Hex(got) + ", expected " + Hex(want));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The message boxes this thread opens, seen through a WH_CBT hook as they
// open (they need a display) and closed with OK at once.
struct SeenBox {
  int count = 0;
  std::wstring caption;
  std::wstring text;
  bool error_icon = false;
};
inline SeenBox seen_box;
inline HHOOK hook = nullptr;

inline LRESULT CALLBACK WatchDialogs(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    const auto window = reinterpret_cast<HWND>(wparam);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"#32770") {
      ++seen_box.count;
      wchar_t text[2048] = {};
      ::GetWindowTextW(window, text, 2048);
      seen_box.caption = text;
      ::GetDlgItemTextW(window, 0xFFFF, text, 2048);
      seen_box.text = text;
      constexpr int kIconControl = 0x0440;
      const auto icon = reinterpret_cast<HICON>(::SendDlgItemMessageW(window, kIconControl, STM_GETICON, 0, 0));
      seen_box.error_icon = icon != nullptr && icon == ::LoadIconW(nullptr, IDI_ERROR);
      ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(hook, code, wparam, lparam);
}

template <typename Interface>
struct ComPtr {
  Interface* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }
  void Reset() {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
  Interface* operator->() const { return p; }
  void** Out() { return reinterpret_cast<void**>(&p); }
};

// A data object as the shell hands one over: a CF_HDROP list of wide names.
// Its storage medium carries a release hook, so the test sees it released.

class MediumRelease final : public IUnknown {
 public:
  MediumRelease(HGLOBAL memory, int& releases) : memory_(memory), releases_(releases) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown) return *object = nullptr, E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      ::GlobalFree(memory_);
      ++releases_;
      delete this;
    }
    return left;
  }

 private:
  ULONG references_ = 1;
  HGLOBAL memory_;
  int& releases_;
};

class DropData final : public IDataObject {
 public:
  explicit DropData(std::vector<std::wstring> files, bool has_drop = true)
      : files_(std::move(files)), has_drop_(has_drop) {}

  int releases = 0;
  int requests = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IDataObject) return *object = nullptr, E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    ++requests;
    if (!has_drop_ || format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0) return DV_E_FORMATETC;
    std::size_t chars = 1;
    for (const auto& file : files_) chars += file.size() + 1;
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(drop + 1);
    for (const auto& file : files_) {
      std::copy(file.begin(), file.end(), names);
      names += file.size() + 1;
    }
    ::GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = new MediumRelease(memory, releases);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  ULONG references_ = 1;
  std::vector<std::wstring> files_;
  bool has_drop_;
};

// A string value (the default one for nullptr); none when the key or the
// value is missing or holds no string.
inline std::optional<std::wstring> RegistryText(HKEY root, const std::wstring& key, const wchar_t* value = nullptr) {
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (::RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(text);
}

// A window's text, also another process's (and one that hangs gives none).
inline std::wstring WindowText(HWND window) {
  wchar_t text[4096] = {};
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        &length);
  return text;
}

// The table slot a new handle takes: freed slots are taken again first, so a
// later slot after many rounds means handles were kept. (Wine answers 0 to
// GetProcessHandleCount and GetGuiResources.)
inline UINT_PTR NextKernelHandle() {
  const HANDLE probe = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::CloseHandle(probe);
  return reinterpret_cast<UINT_PTR>(probe);
}
inline UINT_PTR NextGdiSlot() {
  const HBRUSH probe = ::CreateSolidBrush(0);
  ::DeleteObject(probe);
  return reinterpret_cast<UINT_PTR>(probe) & 0xFFFF;  // the index; the high bits count reuses
}

}  // namespace fenwix::wintest
