/*
 * Gets a rendered RGBA picture out of the viewer: onto the clipboard, into a PNG file, or onto a
 * printed sheet. Bgra reorders the engine's top-down RGBA rows into BGRA, keeping straight alpha
 * or blending over white, and BottomUp flips the rows for clipboard bitmaps. PNG bytes come from
 * the Windows Imaging Component writing into a memory stream, which needs COM initialised on the
 * calling thread. PrintSheet asks for a printer and lays out the title, the picture, the facts and
 * the thread rows in sizes derived from the printer's pixels per millimetre.
 */
#include "viewer/output_win32.h"

#include <commdlg.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "viewer/gdi_win32.h"

namespace fenwix::viewer {

namespace fs = std::filesystem;

namespace {

// LCS_sRGB, which mingw-w64 spells as a multi-character constant.
constexpr DWORD kColorSpaceSrgb = 0x73524742;

// Owns one COM interface pointer and releases it on destruction; Out hands out the raw slot to
// calls that create the object, so it is meant for an empty holder.
template <typename Interface>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Interface* operator->() const { return p_; }
  Interface* Get() const { return p_; }
  Interface** Out() { return &p_; }

 private:
  Interface* p_ = nullptr;
};

// Rows of blue, green, red, alpha, top to bottom: straight alpha, or over
// white when `opaque`.
std::vector<std::uint8_t> Bgra(const RgbaImage& picture, bool opaque) {
  std::vector<std::uint8_t> out(picture.pixels.size());
  // The i + 3 bound skips any incomplete trailing pixel.
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    const std::uint8_t* p = &picture.pixels[i];
    if (opaque) {
      const unsigned alpha = p[3];
      const auto over_white = [alpha](unsigned c) {
        // Rounded blend over white: for alpha 255 it returns c exactly, for alpha 0 it returns
        // 255, and for c = 0 with alpha 128 it gives (0 + 32385 + 127) / 255 = 127.
        return static_cast<std::uint8_t>((c * alpha + 255u * (255u - alpha) + 127u) / 255u);
      };
      // Red and blue trade places: output byte 0 takes the input's byte 2.
      out[i] = over_white(p[2]);
      out[i + 1] = over_white(p[1]);
      out[i + 2] = over_white(p[0]);
      out[i + 3] = 255;
    } else {
      out[i] = p[2];
      out[i + 1] = p[1];
      out[i + 2] = p[0];
      out[i + 3] = p[3];
    }
  }
  return out;
}

// Bottom-up rows, as the clipboard's device-independent bitmaps hold them.
std::vector<std::uint8_t> BottomUp(const std::vector<std::uint8_t>& rows, int width, int height) {
  std::vector<std::uint8_t> out(rows.size());
  // Rows of 32-bit pixels are always DWORD-aligned, so the stride needs no padding.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    // Row y goes to row height - 1 - y.
    std::memcpy(&out[stride * static_cast<std::size_t>(height - 1 - y)], &rows[stride * static_cast<std::size_t>(y)],
                stride);
  }
  return out;
}

HGLOBAL GlobalCopy(const void* header, std::size_t header_size, const std::vector<std::uint8_t>& data) {
  // The header and the pixels share one block, the form clipboard bitmaps take.
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, header_size + data.size());
  if (memory == nullptr) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(::GlobalLock(memory));
  std::memcpy(bytes, header, header_size);
  std::memcpy(bytes + header_size, data.data(), data.size());
  ::GlobalUnlock(memory);
  return memory;
}

// Hands memory to the clipboard, which owns it only when it takes it.
void Offer(UINT format, HGLOBAL memory) {
  // A successful SetClipboardData moves ownership to the clipboard; on failure the block is still
  // ours and is freed. A null block is simply skipped.
  if (memory != nullptr && ::SetClipboardData(format, memory) == nullptr) ::GlobalFree(memory);
}

// A PNG in memory, for the clipboard's "PNG" format.
std::vector<std::uint8_t> PngBytes(const RgbaImage& picture);

bool EncodePng(const RgbaImage& picture, IStream* stream) {
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out())))) {
    return false;
  }
  Com<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()))) return false;
  // NoCache makes the encoder write straight into the stream.
  if (FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache))) return false;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(encoder->CreateNewFrame(frame.Out(), nullptr)) || FAILED(frame->Initialize(nullptr))) return false;
  if (FAILED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)))) return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // SetPixelFormat may substitute a format it prefers; any other format would misread the BGRA
  // rows, so the encode is refused.
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA) return false;
  std::vector<std::uint8_t> rows = Bgra(picture, false);
  const UINT stride = static_cast<UINT>(picture.width) * 4;
  if (FAILED(frame->WritePixels(static_cast<UINT>(picture.height), stride, static_cast<UINT>(rows.size()),
                                rows.data()))) {
    return false;
  }
  // The frame is committed before the encoder.
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

std::vector<std::uint8_t> PngBytes(const RgbaImage& picture) {
  Com<IStream> stream;
  // TRUE makes releasing the stream free its HGLOBAL, so the bytes are copied out before the Com
  // holder goes.
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out())) || !EncodePng(picture, stream.Get())) return {};
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  // The HGLOBAL can be larger than what was written; the stream's Stat size gives the PNG's true
  // length.
  if (FAILED(::GetHGlobalFromStream(stream.Get(), &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(::GlobalLock(memory));
  std::vector<std::uint8_t> out(bytes, bytes + stat.cbSize.QuadPart);
  ::GlobalUnlock(memory);
  return out;
}

}  // namespace

bool CopyPicture(HWND owner, const RgbaImage& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  const std::vector<std::uint8_t> png = PngBytes(picture);
  if (!png.empty()) {
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, png.size());
    if (memory != nullptr) {
      std::memcpy(::GlobalLock(memory), png.data(), png.size());
      ::GlobalUnlock(memory);
      Offer(::RegisterClipboardFormatW(L"PNG"), memory);
    }
  }
  // Straight alpha, as the version 5 header's alpha mask announces it.
  BITMAPV5HEADER v5{};
  v5.bV5Size = sizeof v5;
  v5.bV5Width = picture.width;
  v5.bV5Height = picture.height;
  v5.bV5Planes = 1;
  v5.bV5BitCount = 32;
  v5.bV5Compression = BI_BITFIELDS;
  // In a little-endian DWORD these masks match Bgra's byte order: blue, green, red, alpha.
  v5.bV5RedMask = 0x00FF0000;
  v5.bV5GreenMask = 0x0000FF00;
  v5.bV5BlueMask = 0x000000FF;
  v5.bV5AlphaMask = 0xFF000000;
  v5.bV5CSType = kColorSpaceSrgb;
  v5.bV5Intent = LCS_GM_IMAGES;
  Offer(CF_DIBV5, GlobalCopy(&v5, sizeof v5, BottomUp(Bgra(picture, false), picture.width, picture.height)));
  // The plain DIB is composited over white, for readers that ignore alpha.
  BITMAPINFOHEADER plain{};
  plain.biSize = sizeof plain;
  plain.biWidth = picture.width;
  plain.biHeight = picture.height;
  plain.biPlanes = 1;
  plain.biBitCount = 32;
  plain.biCompression = BI_RGB;
  Offer(CF_DIB, GlobalCopy(&plain, sizeof plain, BottomUp(Bgra(picture, true), picture.width, picture.height)));
  ::CloseClipboard();
  return true;
}

bool CopyText(HWND owner, const std::wstring& text) {
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  // The size counts the terminator; with no data vector, the "header" copied is the text itself.
  const HGLOBAL memory = GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t), {});
  Offer(CF_UNICODETEXT, memory);
  ::CloseClipboard();
  return memory != nullptr;
}

bool WritePng(const RgbaImage& picture, const fs::path& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  const std::vector<std::uint8_t> png = PngBytes(picture);
  if (png.empty()) return false;
  // Beside the target, so the rename stays on one volume.
  const fs::path partial = path.native() + L".part";
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
                  written == png.size();
  // The handle is closed before the rename, and a failed close counts as a failed write.
  const bool closed = ::CloseHandle(file);
  // Any failure deletes the partial file. REPLACE_EXISTING lets the finished file take the place
  // of an older one.
  if (!ok || !closed || !::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(partial.c_str());
    return false;
  }
  return true;
}

namespace {

void DrawRgba(HDC dc, int x, int y, int width, int height, const RgbaImage& picture) {
  // Paper has no transparency, so the pixels are blended over white.
  const std::vector<std::uint8_t> rows = Bgra(picture, true);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.width;
  // A negative height marks top-down rows, matching Bgra's order, so no flip is needed.
  info.bmiHeader.biHeight = -picture.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::StretchDIBits(dc, x, y, width, height, 0, 0, picture.width, picture.height, rows.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
}

}  // namespace

bool PrintSheet(HWND owner, const SheetContent& content, const SheetPicture& picture, bool real_size) {
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
  if (!::PrintDlgW(&dialog)) return false;
  DcHandle dc(dialog.hDC);
  // Only the DC is kept; the device mode and names are freed at once, and DcHandle deletes the DC
  // on every return path.
  if (dialog.hDevMode != nullptr) ::GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames != nullptr) ::GlobalFree(dialog.hDevNames);
  if (!dc) return false;

  const int page_width = ::GetDeviceCaps(dc.Get(), HORZRES);
  const int page_height = ::GetDeviceCaps(dc.Get(), VERTRES);
  // LOGPIXELSX is per inch. At 600 dpi this gives 23.6 pixels per mm, a 236-pixel margin and a
  // 118-pixel line.
  const double pixels_per_mm = ::GetDeviceCaps(dc.Get(), LOGPIXELSX) / 25.4;
  const int margin = static_cast<int>(10 * pixels_per_mm);
  const int line = static_cast<int>(5 * pixels_per_mm);

  DOCINFOW document{};
  document.cbSize = sizeof document;
  document.lpszDocName = content.title.c_str();
  if (::StartDocW(dc.Get(), &document) <= 0) return false;
  bool ok = ::StartPage(dc.Get()) > 0;
  if (ok) {
    // A negative height asks for a character height of 3.5 mm in device pixels.
    FontHandle font(::CreateFontW(-static_cast<int>(3.5 * pixels_per_mm), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_SWISS, L"Arial"));
    // Declared after the font, so it is destroyed first and restores the old font before the font
    // is deleted.
    Selected with_font(dc.Get(), font.Get());
    int y = margin;
    ::TextOutW(dc.Get(), margin, y, content.title.c_str(), static_cast<int>(content.title.size()));
    y += line * 2;
    // The picture takes the upper part of the page, the texts the rest.
    const int box_width = std::max(page_width - 2 * margin, 1);
    // The picture box ends halfway down the page and is never smaller than one pixel.
    const int box_height = std::max(page_height / 2 - y, 1);
    if (content.design_ok) {
      RgbaImage drawn;
      // The engine draws at most 4096 pixels a side; the printer stretches.
      const double shrink = std::min(1.0, 4096.0 / std::max(box_width, box_height));
      const int width = std::max(1, static_cast<int>(box_width * shrink));
      const int height = std::max(1, static_cast<int>(box_height * shrink));
      // If drawing fails, the box stays blank while the texts still print.
      if (picture.Draw(width, height, pixels_per_mm * shrink, real_size, drawn)) {
        DrawRgba(dc.Get(), margin, y, box_width, box_height, drawn);
      }
    }
    y += box_height + line;
    for (const Fact& fact : content.facts) {
      // A row without a label prints its value alone.
      const std::wstring text = Wide(fact.label.empty() ? fact.value : fact.label + ": " + fact.value);
      ::TextOutW(dc.Get(), margin, y, text.c_str(), static_cast<int>(text.size()));
      y += line;
    }
    y += line / 2;
    for (const ThreadBlock& block : content.blocks) {
      // Thread rows that would cross the bottom margin are left off the page.
      if (y + line > page_height - margin) break;
      BrushHandle swatch(::CreateSolidBrush(block.color));
      // The swatch is two lines wide and four fifths of a line tall, leaving a gap between rows.
      const RECT box{margin, y, margin + line * 2, y + line * 4 / 5};
      ::FillRect(dc.Get(), &box, swatch.Get());
      const std::wstring text = Wide(BlockName(block) + "   " + std::to_string(block.stitches) + " stitches");
      ::TextOutW(dc.Get(), margin + line * 3, y, text.c_str(), static_cast<int>(text.size()));
      y += line;
    }
    ok = ::EndPage(dc.Get()) > 0;
  }
  // EndDoc sends a finished job; AbortDoc drops one that failed.
  if (ok) {
    ::EndDoc(dc.Get());
  } else {
    ::AbortDoc(dc.Get());
  }
  return ok;
}

}  // namespace fenwix::viewer
