/*
 * Turns a design's figures into read-only shell properties. Each Initialize overload reads a
 * design from a stream or a path and hands Describe a callback that previews it; FillProperties
 * then stores the preview's figures as key and value pairs in properties_, with count_ of them
 * filled. GetCount, GetAt and GetValue only read that store, while SetValue and Commit refuse
 * every change. Clear releases each held value and resets the count, both on failure and on
 * destruction.
 */
#include "shell/propertyhandler.h"

#include <propkey.h>
#include <propvarutil.h>

#include <filesystem>
#include <new>
#include <span>
#include <string>

#include "formats/formattable.h"
#include "platform/surface.h"
#include "preview/menutext.h"
#include "preview/preview.h"
#include "preview/settings.h"
#include "shell/designstream.h"
#include "shell/longpath.h"
#include "shell/server.h"

namespace fenwix::shell {

namespace {

// Width and Height are divided by this to give millimetres: 1234 tenths becomes 123.4.
constexpr double kTenthsPerMillimetre = 10.0;

// What a failed preview means to the caller of Initialize.
HRESULT FailureResult(const PreviewResult& result) {
  // Any reason not listed here, such as a format that is not recognised, maps to ERROR_BAD_FORMAT.
  switch (result.reason) {
    case FailureReason::kNoSuchFile: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case FailureReason::kUnreadable: return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    case FailureReason::kTooLarge: return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case FailureReason::kInternal: return E_FAIL;
    default: return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  }
}

// Only a mode with neither write bit set passes, so a plain STGM_READ (zero) is accepted.
bool ReadOnly(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) == 0; }

}  // namespace

TFenwixPropertyHandler::TFenwixPropertyHandler() {
  // Every slot starts empty, so Clear can clear all of them whether or not they were filled.
  for (Property& property : properties_) ::PropVariantInit(&property.value);
}

TFenwixPropertyHandler::~TFenwixPropertyHandler() {
  Clear();
}

void TFenwixPropertyHandler::Clear() {
  for (Property& property : properties_) ::PropVariantClear(&property.value);
  count_ = 0;
}

namespace {

// The figures of a preview as the property values, in the order GetAt lists them.
template <typename Store>
HRESULT FillProperties(const PreviewResult& preview, bool metric, Store& properties, std::size_t& count) {
  const DesignInfo& info = preview.output.info;
  const DesignFormat* format = FindDesignFormat(preview.output.format);
  const std::wstring format_name = format != nullptr ? Widen(format->name) : L"";
  // The comment property holds two lines, the size and then the colours, joined by CRLF.
  const std::wstring comment = Widen(SizeLine(info, metric)) + L"\r\n" + Widen(ColorLine(info));
  count = 0;
  // next() writes the value into properties[count] before add runs; only on success does add
  // record the key and advance count.
  auto add = [&](const PROPERTYKEY& key, HRESULT made) {
    if (FAILED(made)) return made;
    properties[count++].key = key;
    return S_OK;
  };
  auto next = [&]() { return &properties[count].value; };
  HRESULT result = S_OK;
  // The chain stops at the first failure, and Describe then clears everything. When all succeed
  // there are seven properties, in this order.
  if (SUCCEEDED(result)) result = add(kWidthKey, ::InitPropVariantFromDouble(info.Width() / kTenthsPerMillimetre, next()));
  if (SUCCEEDED(result)) result = add(kHeightKey, ::InitPropVariantFromDouble(info.Height() / kTenthsPerMillimetre, next()));
  if (SUCCEEDED(result)) result = add(kStitchesKey, ::InitPropVariantFromUInt32(static_cast<ULONG>(info.StitchCount), next()));
  if (SUCCEEDED(result)) result = add(kThreadChangesKey, ::InitPropVariantFromUInt32(info.ThreadChanges, next()));
  if (SUCCEEDED(result)) result = add(kColorsKey, ::InitPropVariantFromUInt32(info.DistinctColors, next()));
  if (SUCCEEDED(result)) result = add(kFormatKey, ::InitPropVariantFromString(format_name.c_str(), next()));
  if (SUCCEEDED(result)) result = add(PKEY_Comment, ::InitPropVariantFromString(comment.c_str(), next()));
  return result;
}

}  // namespace

template <typename Preview>
HRESULT TFenwixPropertyHandler::Describe(Preview preview) {
  try {
    // Set before the preview runs, so a later Initialize is refused even when this one failed.
    initialized_ = true;
    // The settings choose only the units of the comment's size line; the width and height
    // properties are always in millimetres.
    const PreviewSettings settings = ReadPreviewSettings(SettingsPath());
    Surface picture;
    const PreviewResult result = preview(picture);
    if (!result.ok) return FailureResult(result);
    const HRESULT filled = FillProperties(result, settings.units_mms, properties_, count_);
    if (FAILED(filled)) Clear();
    return filled;
  } catch (const std::bad_alloc&) {
    Clear();
    return E_OUTOFMEMORY;
  } catch (...) {
    Clear();
    return E_UNEXPECTED;
  }
}

HRESULT TFenwixPropertyHandler::Initialize(IStream* stream, DWORD mode) {
  if (stream == nullptr) return E_INVALIDARG;
  if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  if (!ReadOnly(mode)) return STG_E_ACCESSDENIED;
  DesignStream design;
  if (const HRESULT read = ReadDesignStream(stream, design); FAILED(read)) return read;
  // The lambda captures design by reference, and Describe calls it before returning.
  return Describe([&](Surface& picture) {
    return PreviewDesignBytes(std::span<const std::uint8_t>(design.bytes), std::filesystem::path(design.name),
                              PreviewParams{}, picture, &canvas_);
  });
}

HRESULT TFenwixPropertyHandler::Initialize(LPCWSTR path, DWORD mode) {
  if (path == nullptr || *path == L'\0') return E_INVALIDARG;
  if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  if (!ReadOnly(mode)) return STG_E_ACCESSDENIED;
  return Describe([&](Surface& picture) {
    return PreviewDesign(std::filesystem::path(ExtendedLengthPath(path)), PreviewParams{}, picture, &canvas_);
  });
}

HRESULT TFenwixPropertyHandler::GetCount(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<DWORD>(count_);
  return S_OK;
}

HRESULT TFenwixPropertyHandler::GetAt(DWORD index, PROPERTYKEY* key) {
  if (key == nullptr) return E_POINTER;
  // An out-of-range index also zeroes the key so that the caller never reads garbage.
  if (index >= count_) {
    *key = PROPERTYKEY{};
    return E_INVALIDARG;
  }
  *key = properties_[index].key;
  return S_OK;
}

// A property the design does not have is empty, and no failure.
HRESULT TFenwixPropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
  if (value == nullptr) return E_POINTER;
  ::PropVariantInit(value);
  for (std::size_t i = 0; i < count_; ++i) {
    if (IsEqualPropertyKey(properties_[i].key, key)) return ::PropVariantCopy(value, &properties_[i].value);
  }
  return S_OK;
}

// The design is never written: every change is refused.
HRESULT TFenwixPropertyHandler::SetValue(REFPROPERTYKEY /*key*/, REFPROPVARIANT /*value*/) {
  return STG_E_ACCESSDENIED;
}
HRESULT TFenwixPropertyHandler::Commit() { return STG_E_ACCESSDENIED; }
// S_FALSE tells the caller that no property is writable.
HRESULT TFenwixPropertyHandler::IsPropertyWritable(REFPROPERTYKEY /*key*/) { return S_FALSE; }

}  // namespace fenwix::shell
