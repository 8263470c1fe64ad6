// The physical floor of previewing a corpus, for comparison with
// fenwix-preview run on the same files (bench/corpus_speed): for each file
// named, read its bytes, make one pass over them as stitch records, deflate
// a framed 200 x 100 picture's filtered rows the way the previews are
// compressed, and create a file holding the result. Nothing is drawn.
//
//   fenwix-floor OUT_DIR FILE...
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 202;  // 200 x 100 in a one-pixel frame
constexpr int kHeight = 102;
constexpr int kRecordSize = 3;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  std::vector<std::uint8_t> bytes;
  if (!in) return bytes;
  std::uint8_t chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fenwix-floor OUT_DIR FILE...\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  // A white picture in its frame, rows filtered against the row above: the
  // bulk of a real preview.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(kHeight) * (1 + kWidth * 3), 0);
  for (int y = 0; y < kHeight; ++y) rows[static_cast<std::size_t>(y) * (1 + kWidth * 3)] = 2;
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
  std::uint64_t records = 0;
  unsigned checksum = 0;
  for (int i = 2; i < argc; ++i) {
    const std::vector<std::uint8_t> bytes = ReadAll(argv[i]);
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      checksum ^= bytes[at];
      ++records;
    }
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = packed.size() - z.avail_out;
    deflateEnd(&z);
    const std::filesystem::path out = out_dir / (std::filesystem::path(argv[i]).filename().string() + ".png");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
    if (!file || std::fwrite(packed.data(), 1, size, file.get()) != size) {
      std::cerr << "fenwix-floor: cannot write " << out << "\n";
      return 1;
    }
  }
  std::cout << argc - 2 << " files, " << records << " records (" << checksum << ")\n";
  return 0;
}
