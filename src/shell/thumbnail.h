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

#include "shell/comobject.h"

namespace fenwix::shell {

class TFenwixThumbnailProvider final : public ComObject<IThumbnailProvider, IInitializeWithStream, IInitializeWithFile> {
 public:
  TFenwixThumbnailProvider();
  TFenwixThumbnailProvider(const TFenwixThumbnailProvider&) = delete;
  TFenwixThumbnailProvider& operator=(const TFenwixThumbnailProvider&) = delete;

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

  Source source_ = Source::kNone;
  std::vector<std::uint8_t> bytes_;  // the stream's content
  std::wstring name_;                // the stream's name, or the path
  CanvasScratch canvas_;
};

}  // namespace fenwix::shell
