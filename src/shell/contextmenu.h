// The context-menu handler: a preview of the selected design and its figures
// as six menu entries, and the main application started from them.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <string>
#include <vector>

#include "render/canvasscratch.h"

#include "shell/comobject.h"

namespace fenwix::shell {

class TFenwixContextMenu final : public ComObject<IShellExtInit, IContextMenu> {
 public:
  TFenwixContextMenu();
  TFenwixContextMenu(const TFenwixContextMenu&) = delete;
  TFenwixContextMenu& operator=(const TFenwixContextMenu&) = delete;

  // IShellExtInit: keeps the one selected file.
  HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY file_type) override;

  // IContextMenu
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override;
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override;
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT kind, UINT* reserved, CHAR* buffer,
                                             UINT size) override;

 private:
  ~TFenwixContextMenu();

  std::wstring file_name_;  // the whole path, empty until Initialize succeeds
  // The pictures given to menus. A menu never frees its bitmaps, and Explorer
  // lives for days: they go with the handler, which the shell keeps until the
  // menu is gone.
  std::vector<HBITMAP> pictures_;
  CanvasScratch canvas_;
};

// Starts FENWIX.EXE from the library's folder with the design, in `folder`
// (the library's folder when empty) and window state `show`. Returns 0, or
// the system's error code when the program could not be started.
DWORD LaunchMainApplication(const std::wstring& design, const std::wstring& folder, int show);

// What the failure box says when FENWIX.EXE could not be started from
// `folder` with the system's error code `error`: a missing program is named
// with the folder where it was looked for and what to do.
std::wstring LaunchFailureText(DWORD error, const std::wstring& folder);

}  // namespace fenwix::shell
