#include "platform/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace fenwix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib's raw inflate of the whole stream: the data, or a failure.
::testing::AssertionResult InflatesTo(const Bytes& stream, const Bytes& data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return ::testing::AssertionFailure() << "inflateInit2";
  Bytes out(data.size() + 64);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  const uInt left = z.avail_in;
  inflateEnd(&z);
  if (status != Z_STREAM_END) return ::testing::AssertionFailure() << "inflate: " << status;
  if (left != 0) return ::testing::AssertionFailure() << left << " bytes after the last block";
  out.resize(produced);
  if (out != data) return ::testing::AssertionFailure() << "inflated to other bytes (" << produced << ")";
  return ::testing::AssertionSuccess();
}

// zlib's run-length matching at its fastest level, the encoder it replaces.
std::size_t ZlibRunLengthSize(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const std::size_t size = out.size() - z.avail_out;
  deflateEnd(&z);
  return size;
}

// Rows of a flat picture crossed by lines, filtered against the row above.
Bytes PictureRows(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(2);
    for (int x = 0; x < width * 3; ++x) {
      const bool line = (x / 3 + y) % 37 < 2 || (x / 3 * 2 + y) % 53 == 0;
      rows.push_back(line ? static_cast<std::uint8_t>(random() % 200) : 0);
    }
  }
  return rows;
}

TEST(RunDeflater, ZlibInflatesWhatItWrites) {
  std::mt19937 random(11);
  Bytes noise(50000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // Every run length up to beyond the longest match, between other bytes.
  Bytes runs;
  for (int n = 1; n <= 300; ++n) runs.insert(runs.end(), static_cast<std::size_t>(n), static_cast<std::uint8_t>(n % 2 ? 7 : 9));
  // Symbol counts of a Fibonacci series: a plain Huffman code would need
  // codes far longer than deflate's 15 bits.
  Bytes skewed;
  for (std::uint32_t i = 0, a = 1, b = 1; i < 24; ++i, b = a + b, a = b - a) {
    skewed.insert(skewed.end(), a, static_cast<std::uint8_t>(i * 10));
  }
  std::shuffle(skewed.begin(), skewed.end(), random);
  const std::pair<std::string, Bytes> cases[] = {
      {"nothing", {}},
      {"one byte", {42}},
      {"two equal bytes", {5, 5}},
      {"a long run", Bytes(100000, 0)},
      {"a run of a byte other than zero first", Bytes(1000, 0xFF)},
      {"every run length", runs},
      {"noise, more symbols than a block holds", noise},
      {"skewed counts", skewed},
      {"a picture's rows", PictureRows(200, 100, 1)},
      {"a large picture's rows", PictureRows(1024, 700, 2)},
  };
  RunDeflater deflater;  // one for every case, as a writer keeps it
  for (const auto& [what, data] : cases) {
    Bytes stream = {0xAA};  // appended after what is there
    deflater.Compress(data, stream);
    ASSERT_EQ(stream[0], 0xAA) << what;
    EXPECT_TRUE(InflatesTo(Bytes(stream.begin() + 1, stream.end()), data)) << what;
  }
}

TEST(RunDeflater, PicturesComeOutAsSmallAsZlibsRunLengthMatching) {
  RunDeflater deflater;
  for (const auto& [width, height] : {std::pair{200, 100}, std::pair{256, 256}, std::pair{1024, 1024}}) {
    const Bytes rows = PictureRows(width, height, 3);
    Bytes stream;
    deflater.Compress(rows, stream);
    EXPECT_LE(static_cast<double>(stream.size()), 1.05 * static_cast<double>(ZlibRunLengthSize(rows)))
        << width << " x " << height;
  }
}

}  // namespace
}  // namespace fenwix
