#include "platform/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"

namespace fenwix {

namespace {

// Previews are mostly flat background crossed by thin stitch lines. Of zlib's
// levels, strategies and the row filters, run-length matching on rows
// filtered against the row above was the fastest on the previews of real
// designs at every picture size measured (four to five times faster than
// libpng's defaults), while the files stay within 1.3 times the size those
// defaults give (bench/png_bench.cpp). Z_RLE ignores the level but 0, which
// would store the rows uncompressed.
constexpr int kZlibLevel = 1;
constexpr int kZlibStrategy = Z_RLE;
constexpr int kRowFilters = PNG_FILTER_UP;

struct PngWriteDeleter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteDeleter() { png_destroy_write_struct(&png, &info); }
};

// libpng's own handlers print to standard error; ours keep its words for the
// exception and print nothing, so that the caller alone says what failed.
struct EncodeState {
  std::vector<std::uint8_t>* out = nullptr;
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
  state->message = message != nullptr ? message : "unknown error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Encodes 8-bit rows of the given colour type; `bgr` when the rows hold blue first.
std::vector<std::uint8_t> EncodeRows(std::vector<png_bytep>& rows, int width, int height, int color_type, bool bgr) {
  std::vector<std::uint8_t> bytes;
  EncodeState encode{&bytes, {}};
  PngWriteDeleter state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encode, OnPngError, OnPngWarning);
  if (state.png == nullptr) throw std::runtime_error("cannot encode PNG: libpng initialisation failed");
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw std::runtime_error("cannot encode PNG: libpng initialisation failed");

  // libpng reports errors by longjmp; nothing with a destructor is created
  // between here and the end of the writing below.
  if (setjmp(png_jmpbuf(state.png))) {
    throw std::runtime_error("cannot encode PNG: " + encode.message);
  }
  png_set_write_fn(state.png, &encode, AppendBytes, FlushNothing);
  png_set_compression_level(state.png, kZlibLevel);
  png_set_compression_strategy(state.png, kZlibStrategy);
  png_set_filter(state.png, PNG_FILTER_TYPE_BASE, kRowFilters);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  if (bgr) png_set_bgr(state.png);
  png_write_image(state.png, rows.data());
  png_write_end(state.png, nullptr);
  return bytes;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) throw IoError("cannot create PNG", path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  std::FILE* f = out.release();
  if (!written || std::fclose(f) != 0) throw IoError("PNG write failed", path);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Surface& surface) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(surface.Height()));
  for (int y = 0; y < surface.Height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(surface.Row(y).data());
  }
  // The surface is BGR; libpng swaps on the way out.
  return EncodeRows(rows, surface.Width(), surface.Height(), PNG_COLOR_TYPE_RGB, true);
}

std::vector<std::uint8_t> EncodeRgbaPng(const RgbaImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * RgbaImage::kBytesPerPixel;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != stride * static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument("cannot encode PNG: no picture");
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
  }
  return EncodeRows(rows, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, false);
}

void WritePng(const Surface& surface, const std::filesystem::path& path) { WriteBytes(path, EncodePng(surface)); }

void WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) throw IoError("no picture to write", path);
  WriteBytes(path, EncodeRgbaPng(image));
}

namespace {

// Decodes any PNG into 8-bit pixels of the given libpng format.
std::vector<std::uint8_t> ReadPixels(const std::filesystem::path& path, std::uint32_t format, int& width,
                                     int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) throw IoError("cannot read PNG", path);
  image.format = format;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    throw IoError("cannot decode PNG", path);
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

}  // namespace

RgbaImage ReadRgbaPng(const std::filesystem::path& path) {
  RgbaImage out;
  out.pixels = ReadPixels(path, PNG_FORMAT_RGBA, out.width, out.height);
  return out;
}

Surface ReadPng(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> pixels = ReadPixels(path, PNG_FORMAT_BGR, width, height);
  Surface surface(width, height);
  const std::size_t row = static_cast<std::size_t>(width) * Surface::kBytesPerPixel;
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row, surface.Row(y).begin());
  }
  return surface;
}

}  // namespace fenwix
