// The thumbnail provider: the design's transparent thumbnail picture for
// Explorer's item views, from a stream (what Explorer gives, in its isolated
// thumbnail process) or from a path.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <propsys.h>
#include <thumbcache.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "render/canvasscratch.h"

namespace fenwix::shell {

// Declared by mingw-w64 but missing from its libuuid.a.
inline constexpr IID kThumbnailProviderIid = {
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

class TFenwixThumbnailProvider final : public IInitializeWithStream,
                                       public IInitializeWithFile,
                                       public IThumbnailProvider {
 public:
  TFenwixThumbnailProvider();
  TFenwixThumbnailProvider(const TFenwixThumbnailProvider&) = delete;
  TFenwixThumbnailProvider& operator=(const TFenwixThumbnailProvider&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IInitializeWithStream: reads the whole design (at most kMaxDesignBytes)
  // and its name, when the stream has one. Once per object.
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) override;
  // IInitializeWithFile: keeps the path; colour files beside it apply.
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD mode) override;

  // IThumbnailProvider
  HRESULT STDMETHODCALLTYPE GetThumbnail(UINT size, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

 private:
  ~TFenwixThumbnailProvider();

  enum class Source { kNone, kBytes, kPath };

  std::atomic<ULONG> references_{1};
  Source source_ = Source::kNone;
  std::vector<std::uint8_t> bytes_;  // the stream's content
  std::wstring name_;                // the stream's name, or the path
  CanvasScratch canvas_;
};

}  // namespace fenwix::shell
