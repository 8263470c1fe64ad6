#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file.h"

namespace fenwix {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngWriteDeleter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteDeleter() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

void WritePng(const Surface& surface, const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) throw IoError("cannot create PNG", path);

  PngWriteDeleter state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (state.png == nullptr) throw IoError("libpng initialisation failed", path);
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw IoError("libpng initialisation failed", path);

  // The surface is BGR; libpng swaps on the way out.
  std::vector<png_bytep> rows(static_cast<std::size_t>(surface.Height()));
  for (int y = 0; y < surface.Height(); ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(surface.Row(y).data());
  }

  // libpng reports errors by longjmp; nothing with a destructor is created
  // between here and the end of the writing below.
  if (setjmp(png_jmpbuf(state.png))) {
    throw IoError("PNG write failed", path);
  }
  png_init_io(state.png, out.get());
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(surface.Width()),
               static_cast<png_uint_32>(surface.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  png_set_bgr(state.png);
  png_write_image(state.png, rows.data());
  png_write_end(state.png, nullptr);

  std::FILE* f = out.release();
  if (std::ferror(f) != 0 || std::fclose(f) != 0) throw IoError("PNG write failed", path);
}

}  // namespace fenwix
