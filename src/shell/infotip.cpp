#include "shell/infotip.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "platform/surface.h"
#include "preview/menutext.h"
#include "preview/preview.h"
#include "preview/settings.h"
#include "shell/longpath.h"
#include "shell/server.h"

namespace fenwix::shell {

namespace {

// The second line of a tip over a design that was moved or deleted after
// Explorer asked for the tip: it is not corrupted, it is gone.
constexpr wchar_t kMissingText[] = L"The file was moved or deleted.";

// A copy of `text` that the caller frees with CoTaskMemFree.
HRESULT TaskMemoryText(const std::wstring& text, PWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

}  // namespace

TFenwixInfoTip::TFenwixInfoTip() = default;

TFenwixInfoTip::~TFenwixInfoTip() = default;

HRESULT TFenwixInfoTip::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = kInfoTipClsid;
  return S_OK;
}

HRESULT TFenwixInfoTip::IsDirty() { return S_FALSE; }

HRESULT TFenwixInfoTip::Load(LPCOLESTR path, DWORD /*mode*/) {
  path_.clear();
  if (path == nullptr || *path == L'\0') return E_INVALIDARG;
  try {
    path_ = path;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Never written: the tip only reads the design.
HRESULT TFenwixInfoTip::Save(LPCOLESTR /*path*/, BOOL /*remember*/) { return E_NOTIMPL; }
HRESULT TFenwixInfoTip::SaveCompleted(LPCOLESTR /*path*/) { return E_NOTIMPL; }

// With no file the interface asks for S_FALSE and the default save prompt:
// this object saves nothing, so the prompt is empty (but a real string, which
// callers may read and free).
HRESULT TFenwixInfoTip::GetCurFile(LPOLESTR* path) {
  if (path == nullptr) return E_POINTER;
  *path = nullptr;
  try {
    if (path_.empty()) {
      const HRESULT made = TaskMemoryText(std::wstring(), path);
      return FAILED(made) ? made : S_FALSE;
    }
    return TaskMemoryText(path_, path);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TFenwixInfoTip::GetInfoTip(DWORD flags, PWSTR* tip) {
  if (tip == nullptr) return E_POINTER;
  *tip = nullptr;
  if (path_.empty()) return E_UNEXPECTED;
  try {
    // The shell asks for the item's name instead of a tip.
    if ((flags & QITIPF_USENAME) != 0) return TaskMemoryText(NativeFileName(std::filesystem::path(path_)), tip);
    // The menu's settings, so that the tip reads as the menu does (units).
    const PreviewSettings settings = ReadPreviewSettings(SettingsPath());
    Surface bitmap;
    const PreviewResult preview =
        PreviewDesign(std::filesystem::path(ExtendedLengthPath(path_)), PreviewParams::From(settings), bitmap, &canvas_);
    const std::wstring first =
        preview.ok ? Widen(SizeLine(preview.output.info, settings.units_mms)) : Widen(kCannotDisplayText);
    const std::wstring second = preview.ok                                         ? Widen(ColorLine(preview.output.info))
                                : preview.reason == FailureReason::kNoSuchFile ? std::wstring(kMissingText)
                                                                               : Widen(kProbablyCorruptText);
    const wchar_t* between = (flags & QITIPF_SINGLELINE) != 0 ? L" " : L"\n";
    return TaskMemoryText(first + between + second, tip);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFenwixInfoTip::GetInfoFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = 0;
  return S_OK;
}

}  // namespace fenwix::shell
