// The info tip: the tooltip Explorer shows over a design, with the menu's
// size line and colour line.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <string>

#include "render/canvasscratch.h"

#include "shell/comobject.h"

namespace fenwix::shell {

class TFenwixInfoTip final : public ComObject<IQueryInfo, IPersistFile> {
 public:
  TFenwixInfoTip();
  TFenwixInfoTip(const TFenwixInfoTip&) = delete;
  TFenwixInfoTip& operator=(const TFenwixInfoTip&) = delete;

  // IPersist, IPersistFile: only Load, which keeps the path.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR path, DWORD mode) override;
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR path, BOOL remember) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR path) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* path) override;

  // IQueryInfo: the two lines (or the file's name with QITIPF_USENAME), in
  // memory from CoTaskMemAlloc.
  HRESULT STDMETHODCALLTYPE GetInfoTip(DWORD flags, PWSTR* tip) override;
  HRESULT STDMETHODCALLTYPE GetInfoFlags(DWORD* flags) override;

 private:
  ~TFenwixInfoTip();

  std::wstring path_;  // empty until Load
  CanvasScratch canvas_;
};

}  // namespace fenwix::shell
