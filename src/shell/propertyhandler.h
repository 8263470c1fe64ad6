// The property handler: a design's figures as properties of the file, for
// Explorer's Details view and pane, its search and the indexer. Read only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <propsys.h>
#include <shobjidl.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "render/canvasscratch.h"

#include "shell/comobject.h"

namespace fenwix::shell {

// {A2079DAF-CBE0-4976-AC93-A6E2D2D72C9C}
inline constexpr CLSID kPropertyHandlerClsid = {
    0xA2079DAF, 0xCBE0, 0x4976, {0xAC, 0x93, 0xA6, 0xE2, 0xD2, 0xD7, 0x2C, 0x9C}};

// The format identifier of the project's own properties; their canonical
// names and types are in resources/fenwix.propdesc, which must agree.
// {FCEA6706-A6DA-4B9E-B54B-D0B9F766AB73}
inline constexpr GUID kDesignPropertiesFmtid = {
    0xFCEA6706, 0xA6DA, 0x4B9E, {0xB5, 0x4B, 0xD0, 0xB9, 0xF7, 0x66, 0xAB, 0x73}};

inline constexpr PROPERTYKEY kWidthKey = {kDesignPropertiesFmtid, 2};          // Fenwix.Design.Width, mm, double
inline constexpr PROPERTYKEY kHeightKey = {kDesignPropertiesFmtid, 3};         // Fenwix.Design.Height, mm, double
inline constexpr PROPERTYKEY kStitchesKey = {kDesignPropertiesFmtid, 4};       // Fenwix.Design.Stitches, UInt32
inline constexpr PROPERTYKEY kThreadChangesKey = {kDesignPropertiesFmtid, 5};  // Fenwix.Design.ThreadChanges, UInt32
inline constexpr PROPERTYKEY kColorsKey = {kDesignPropertiesFmtid, 6};         // Fenwix.Design.Colors, UInt32
inline constexpr PROPERTYKEY kFormatKey = {kDesignPropertiesFmtid, 7};         // Fenwix.Design.Format, String

// The number of properties a design that can be shown has: the six above
// and System.Comment.
inline constexpr std::size_t kDesignPropertyCount = 7;

class TFenwixPropertyHandler final : public ComObject<IPropertyStore, IInitializeWithStream, IInitializeWithFile, IPropertyStoreCapabilities> {
 public:
  TFenwixPropertyHandler();
  TFenwixPropertyHandler(const TFenwixPropertyHandler&) = delete;
  TFenwixPropertyHandler& operator=(const TFenwixPropertyHandler&) = delete;

  // IInitializeWithStream, IInitializeWithFile: once per object, read only
  // (a request to write gets STG_E_ACCESSDENIED). Reads the design (at most
  // kMaxDesignBytes) and takes its figures; a design that cannot be shown
  // fails with ERROR_BAD_FORMAT (or why it could not be read) and the store
  // stays empty. From a path the colour files beside the design apply.
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) override;
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD mode) override;

  // IPropertyStore: the values; SetValue and Commit refuse with
  // STG_E_ACCESSDENIED, as a read-only store does.
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
  HRESULT STDMETHODCALLTYPE Commit() override;

  // IPropertyStoreCapabilities: nothing is writable (S_FALSE).
  HRESULT STDMETHODCALLTYPE IsPropertyWritable(REFPROPERTYKEY key) override;

 private:
  ~TFenwixPropertyHandler();
  void Clear();
  // Previews the design with `preview(picture)` and keeps its properties.
  template <typename Preview>
  HRESULT Describe(Preview preview);

  struct Property {
    PROPERTYKEY key;
    PROPVARIANT value;
  };

  bool initialized_ = false;
  std::size_t count_ = 0;
  std::array<Property, kDesignPropertyCount> properties_{};
  CanvasScratch canvas_;
};

}  // namespace fenwix::shell
