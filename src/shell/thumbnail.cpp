#include "shell/thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <span>

#include "platform/surface.h"
#include "preview/preview.h"
#include "render/renderer.h"
#include "shell/designstream.h"
#include "shell/longpath.h"
#include "shell/server.h"

namespace fenwix::shell {

namespace {

// The picture as a 32-bit DIB section, top-down rows of blue, green, red and
// alpha. The alpha stays straight (not premultiplied): the reference page of
// IThumbnailProvider::GetThumbnail only asks for "an ARGB image with a valid
// alpha channel" (learn.microsoft.com, thumbcache.h), and the Windows SDK's
// own thumbnail provider sample (RecipeThumbnailProvider) converts its
// pictures to GUID_WICPixelFormat32bppBGRA, straight alpha, and answers
// WTSAT_ARGB.
HBITMAP CreateArgbDib(const RgbaImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.pixels.size() != count * RgbaImage::kBytesPerPixel) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  if (bits == nullptr) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  // 32-bit rows need no padding.
  const std::uint8_t* from = image.pixels.data();
  auto* to = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = from[3];
  }
  return bitmap;
}

}  // namespace

TFenwixThumbnailProvider::TFenwixThumbnailProvider() = default;

TFenwixThumbnailProvider::~TFenwixThumbnailProvider() = default;

HRESULT TFenwixThumbnailProvider::Initialize(IStream* stream, DWORD /*mode*/) {
  if (stream == nullptr) return E_INVALIDARG;
  if (source_ != Source::kNone) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  DesignStream design;
  const HRESULT read = ReadDesignStream(stream, design);
  if (FAILED(read)) return read;
  bytes_ = std::move(design.bytes);
  name_ = std::move(design.name);
  source_ = Source::kBytes;
  return S_OK;
}

HRESULT TFenwixThumbnailProvider::Initialize(LPCWSTR path, DWORD /*mode*/) {
  if (path == nullptr || *path == L'\0') return E_INVALIDARG;
  if (source_ != Source::kNone) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  try {
    name_ = path;
    source_ = Source::kPath;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TFenwixThumbnailProvider::GetThumbnail(UINT size, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (bitmap == nullptr || alpha == nullptr || size == 0) return E_INVALIDARG;
  if (source_ == Source::kNone) return E_UNEXPECTED;
  try {
    // The picture fits the square asked for, however small; larger requests
    // are drawn at most kMaxThumbnailSide anyway (the shell does not scale a
    // thumbnail up).
    const int side = static_cast<int>(std::min<UINT>(size, static_cast<UINT>(kMaxThumbnailRequest)));
    RgbaImage image;
    PreviewResult result =
        source_ == Source::kPath
            ? PreviewThumbnail(std::filesystem::path(ExtendedLengthPath(name_)), side, image, &canvas_)
            : PreviewThumbnailBytes(std::span<const std::uint8_t>(bytes_), std::filesystem::path(name_), side, image,
                                    &canvas_);
    // A design that cannot be shown, or that sews nothing, has no thumbnail:
    // the shell keeps its icon.
    RefuseBlankThumbnail(result, image);
    if (!result.ok || image.width <= 0 || image.height <= 0) return E_FAIL;
    const HBITMAP made = CreateArgbDib(image);
    if (made == nullptr) return E_OUTOFMEMORY;
    *bitmap = made;
    *alpha = WTSAT_ARGB;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace fenwix::shell
