// The IUnknown of every handler class: a reference count, the server's
// object count for DllCanUnloadNow, and QueryInterface from one table, the
// interfaces the class lists. A class derives from
// ComObject<IFirst, ISecond, ...>; IUnknown is its first interface.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objidl.h>
#include <ocidl.h>
#include <oleidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include <atomic>

#include "shell/server.h"

namespace fenwix::shell {

// {E357FCCD-A995-4576-B01F-234630154E96}: missing from mingw-w64's libuuid.
inline constexpr IID kThumbnailProviderIid = {
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

// The identifiers QueryInterface answers with an interface: its own, and
// those of the interfaces it extends (IUnknown aside).
template <typename Interface>
struct InterfaceIds;
template <typename Interface, const IID&... ids>
struct InterfaceIdList {
  static bool Has(REFIID iid) { return ((iid == ids) || ...); }
};
template <> struct InterfaceIds<IShellExtInit> : InterfaceIdList<IShellExtInit, IID_IShellExtInit> {};
template <> struct InterfaceIds<IContextMenu> : InterfaceIdList<IContextMenu, IID_IContextMenu> {};
template <> struct InterfaceIds<IQueryInfo> : InterfaceIdList<IQueryInfo, IID_IQueryInfo> {};
template <> struct InterfaceIds<IPersistFile> : InterfaceIdList<IPersistFile, IID_IPersistFile, IID_IPersist> {};
template <> struct InterfaceIds<IThumbnailProvider> : InterfaceIdList<IThumbnailProvider, kThumbnailProviderIid> {};
template <> struct InterfaceIds<IInitializeWithStream> : InterfaceIdList<IInitializeWithStream, IID_IInitializeWithStream> {};
template <> struct InterfaceIds<IInitializeWithFile> : InterfaceIdList<IInitializeWithFile, IID_IInitializeWithFile> {};
template <> struct InterfaceIds<IInitializeWithItem> : InterfaceIdList<IInitializeWithItem, IID_IInitializeWithItem> {};
template <> struct InterfaceIds<IPropertyStore> : InterfaceIdList<IPropertyStore, IID_IPropertyStore> {};
template <>
struct InterfaceIds<IPropertyStoreCapabilities>
    : InterfaceIdList<IPropertyStoreCapabilities, IID_IPropertyStoreCapabilities> {};
template <> struct InterfaceIds<IPreviewHandler> : InterfaceIdList<IPreviewHandler, IID_IPreviewHandler> {};
template <>
struct InterfaceIds<IPreviewHandlerVisuals> : InterfaceIdList<IPreviewHandlerVisuals, IID_IPreviewHandlerVisuals> {};
template <> struct InterfaceIds<IOleWindow> : InterfaceIdList<IOleWindow, IID_IOleWindow> {};
template <> struct InterfaceIds<IObjectWithSite> : InterfaceIdList<IObjectWithSite, IID_IObjectWithSite> {};

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() { ObjectCreated(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || InterfaceIds<First>::Has(iid)) {
      *object = static_cast<First*>(this);
    } else {
      // The first interface of the list that answers iid.
      (void)((InterfaceIds<Rest>::Has(iid) && (*object = static_cast<Rest*>(this), true)) || ...);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Only Release deletes: a client's last reference ends the object.
  virtual ~ComObject() { ObjectDestroyed(); }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace fenwix::shell
