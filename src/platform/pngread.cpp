// Reading PNGs, for tests and tools: apart from the writer, so that the
// programs, which only write, neither link nor load the decoder.
#include "platform/png.h"

#include <png.h>

#include <algorithm>

#include "platform/file.h"

namespace fenwix {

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
