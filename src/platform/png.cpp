#include "platform/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngWriteDeleter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteDeleter() { png_destroy_write_struct(&png, &info); }
};

// Writes 8-bit rows of the given colour type; `bgr` when the rows hold blue first.
void WriteRows(const std::filesystem::path& path, std::vector<png_bytep>& rows, int width, int height,
               int color_type, bool bgr) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) throw IoError("cannot create PNG", path);

  PngWriteDeleter state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (state.png == nullptr) throw IoError("libpng initialisation failed", path);
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw IoError("libpng initialisation failed", path);

  // libpng reports errors by longjmp; nothing with a destructor is created
  // between here and the end of the writing below.
  if (setjmp(png_jmpbuf(state.png))) {
    throw IoError("PNG write failed", path);
  }
  png_init_io(state.png, out.get());
  png_set_compression_level(state.png, kZlibLevel);
  png_set_compression_strategy(state.png, kZlibStrategy);
  png_set_filter(state.png, PNG_FILTER_TYPE_BASE, kRowFilters);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  if (bgr) png_set_bgr(state.png);
  png_write_image(state.png, rows.data());
  png_write_end(state.png, nullptr);

  std::FILE* f = out.release();
  if (std::ferror(f) != 0 || std::fclose(f) != 0) throw IoError("PNG write failed", path);
}

}  // namespace

void WritePng(const Surface& surface, const std::filesystem::path& path) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(surface.Height()));
  for (int y = 0; y < surface.Height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(surface.Row(y).data());
  }
  // The surface is BGR; libpng swaps on the way out.
  WriteRows(path, rows, surface.Width(), surface.Height(), PNG_COLOR_TYPE_RGB, true);
}

void WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * RgbaImage::kBytesPerPixel;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != stride * static_cast<std::size_t>(image.height)) {
    throw IoError("no picture to write", path);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
  }
  WriteRows(path, rows, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, false);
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
