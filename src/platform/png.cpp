#include "platform/png.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/deflate.h"
#include "platform/file.h"

namespace fenwix {

namespace {

// Previews are mostly flat background crossed by thin stitch lines: rows
// filtered against the row above are runs of zeros between short stretches
// of stitches, which the run-length deflater (platform/deflate.h) compresses
// in a fraction of a general encoder's time, to files of the size zlib's
// run-length matching gives (bench/png_bench.cpp).
constexpr int kMaxWindowBits = 15;
constexpr int kMinWindowBits = 8;
constexpr int kDeflateMethod = 8;
constexpr std::uint8_t kFilterUp = 2;
// Compressed data go out in IDAT chunks of this size, as libpng splits them.
constexpr std::size_t kIdatChunk = 8192;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColorRgb = 2;
constexpr std::uint8_t kColorRgba = 6;
constexpr std::size_t kIhdrSize = 13;

// A small picture's rows fit a smaller deflate window, which the stream's
// header then names (libpng's rule; the data decode the same either way).
int WindowBits(std::uint64_t data_size) {
  int bits = kMaxWindowBits;
  if (data_size <= 16384) {
    constexpr std::uint64_t kLookahead = 262;  // deflate's extra window beyond the data
    std::uint64_t half_window = 1ull << (bits - 1);
    while (data_size + kLookahead <= half_window) {
      half_window >>= 1;
      --bits;
    }
  }
  return std::max(bits, kMinWindowBits + 1);  // deflate takes no 256-byte window
}

// The two bytes in front of the deflate data: the window the header names is
// the smallest that holds all the data.
std::array<std::uint8_t, 2> ZlibHeader(int window_bits, std::uint64_t data_size) {
  unsigned cinfo = static_cast<unsigned>(window_bits - 8);
  if (data_size <= 16384) {
    unsigned half_window = 1u << (cinfo + 7);
    if (data_size <= half_window) {
      do {
        half_window >>= 1;
        --cinfo;
      } while (cinfo > 0 && data_size <= half_window);
    }
  }
  const unsigned cmf = (cinfo << 4) | kDeflateMethod;
  const unsigned flg = 0x1F - (cmf << 8) % 0x1F;  // level bits 0: the fastest level
  return {static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)};
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk: its length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// Swaps the first and third byte of every 3-byte pixel. Filtered rows are
// mostly zero where the picture repeats the row above: eight pixels (three
// words) at a time, those are passed over.
void SwapRedAndBlue(std::uint8_t* pixels, std::size_t size) {
  constexpr std::size_t kChunk = 24;
  std::size_t i = 0;
  for (; i + kChunk <= size; i += kChunk) {
    std::uint64_t words[3];
    std::memcpy(words, pixels + i, kChunk);
    if ((words[0] | words[1] | words[2]) == 0) continue;
    for (std::size_t at = i; at < i + kChunk; at += 3) std::swap(pixels[at], pixels[at + 2]);
  }
  for (; i < size; i += 3) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace

void WritePngBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IoError(std::string("cannot create PNG (") + std::strerror(errno) + ")", path);
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  const int write_errno = errno;
  if (::close(fd) != 0 && errno != EINTR && put == bytes.size()) {
    throw IoError(std::string("PNG write failed (") + std::strerror(errno) + ")", path);
  }
  if (put != bytes.size()) {
    throw IoError(std::string("PNG write failed (") + std::strerror(write_errno) + ")", path);
  }
}

std::span<const std::uint8_t> PngWriter::Encode(const Surface& surface) {
  const int width = surface.Width();
  const int height = surface.Height();
  if (width <= 0 || height <= 0) throw std::invalid_argument("no picture to encode");
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  filtered_.resize((row_bytes + 1) * static_cast<std::size_t>(height));
  // The surface holds blue first, the file red first: the rows are filtered
  // as they are (a loop the compiler vectorises), then blue and red swap
  // places, which commutes with the byte-wise difference.
  std::uint8_t* out = filtered_.data();
  const std::uint8_t* above = nullptr;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = surface.Row(y).data();
    *out++ = kFilterUp;
    if (above == nullptr) {
      std::copy_n(row, row_bytes, out);
    } else {
      for (std::size_t i = 0; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    SwapRedAndBlue(out, row_bytes);
    above = row;
    out += row_bytes;
  }
  return EncodeRows(width, height, 3);
}

std::span<const std::uint8_t> PngWriter::Encode(const RgbaImage& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(std::max(image.width, 0)) * RgbaImage::kBytesPerPixel;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != row_bytes * static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument("no picture to encode");
  }
  filtered_.resize((row_bytes + 1) * static_cast<std::size_t>(image.height));
  std::uint8_t* out = filtered_.data();
  const std::uint8_t* above = nullptr;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
    *out++ = kFilterUp;
    if (above == nullptr) {
      std::copy_n(row, row_bytes, out);
    } else {
      for (std::size_t i = 0; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    above = row;
    out += row_bytes;
  }
  return EncodeRows(image.width, image.height, RgbaImage::kBytesPerPixel);
}

std::span<const std::uint8_t> PngWriter::EncodeRows(int width, int height, int channels) {
  // The zlib stream: its header, the deflate data, then the Adler-32 of the rows.
  const std::array<std::uint8_t, 2> header = ZlibHeader(WindowBits(filtered_.size()), filtered_.size());
  stream_.assign(header.begin(), header.end());
  deflater_.Compress(filtered_, stream_);
  PutU32(stream_, libdeflate_adler32(1, filtered_.data(), filtered_.size()));

  file_.assign(kSignature.begin(), kSignature.end());
  std::array<std::uint8_t, kIhdrSize> ihdr{};
  for (int i = 0; i < 4; ++i) {
    ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    ihdr[static_cast<std::size_t>(4 + i)] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bits per channel; compression, filter and interlace methods stay 0
  ihdr[9] = channels == RgbaImage::kBytesPerPixel ? kColorRgba : kColorRgb;
  PutChunk(file_, "IHDR", ihdr);
  for (std::size_t at = 0; at < stream_.size(); at += kIdatChunk) {
    PutChunk(file_, "IDAT", std::span<const std::uint8_t>(stream_).subspan(at, std::min(kIdatChunk, stream_.size() - at)));
  }
  PutChunk(file_, "IEND", {});
  return file_;
}

void PngWriter::Write(const Surface& surface, const std::filesystem::path& path) {
  std::span<const std::uint8_t> bytes;
  try {
    bytes = Encode(surface);
  } catch (const std::invalid_argument&) {
    throw IoError("no picture to write", path);
  }
  WritePngBytes(path, bytes);
}

void PngWriter::Write(const RgbaImage& image, const std::filesystem::path& path) {
  std::span<const std::uint8_t> bytes;
  try {
    bytes = Encode(image);
  } catch (const std::invalid_argument&) {
    throw IoError("no picture to write", path);
  }
  WritePngBytes(path, bytes);
}

void WritePng(const Surface& surface, const std::filesystem::path& path) { PngWriter().Write(surface, path); }

void WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image) { PngWriter().Write(image, path); }

}  // namespace fenwix
