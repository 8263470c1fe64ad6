// Every design of the corpus draws the same pictures as the table in
// tests/data/corpus_pixels.tsv says: the menu preview at the default settings
// and the thumbnails at 8, 48, 96, 256 and 2560, each written as a PNG and
// decoded again, pinned by a hash of the decoded pixels (no design file is
// kept in the project). A failed preview is pinned by its reason. Faster
// drawing and PNG writing must leave every line of the table as it is.
//
// FENWIX_UPDATE_PIXEL_TABLE=1 rewrites the table from the code at hand; do
// that only for a change that is meant to alter pictures, and review it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "platform/file.h"
#include "platform/png.h"
#include "preview/preview.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

namespace fenwix {
namespace {

constexpr int kThumbnailSizes[] = {8, 48, 96, 256, 2560};
const std::filesystem::path kTable = std::filesystem::path(FENWIX_TEST_DATA) / "corpus_pixels.tsv";

// FNV-1a over the picture's size and its decoded bytes.
class PixelHash {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      hash_ ^= b;
      hash_ *= kPrime;
    }
  }
  void Add(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Add(bytes);
  }
  std::string Text() const {
    std::ostringstream out;
    out << std::hex << hash_;
    return out.str();
  }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::string FailureKey(const PreviewResult& result) {
  return "failed:" + std::to_string(static_cast<int>(result.reason));
}

std::string PreviewKey(const std::filesystem::path& design, const std::filesystem::path& png,
                       CanvasScratch& canvas) {
  Surface bitmap;
  const PreviewResult result = PreviewDesign(design, PreviewParams{}, bitmap, &canvas);
  if (!result.ok) return FailureKey(result);
  WritePng(bitmap, png);
  const Surface decoded = ReadPng(png);
  PixelHash hash;
  hash.Add(static_cast<std::uint32_t>(decoded.Width()));
  hash.Add(static_cast<std::uint32_t>(decoded.Height()));
  for (int y = 0; y < decoded.Height(); ++y) hash.Add(decoded.Row(y));
  return std::to_string(decoded.Width()) + "x" + std::to_string(decoded.Height()) + ":" + hash.Text();
}

std::string ThumbnailKey(const std::filesystem::path& design, int size, const std::filesystem::path& png,
                         CanvasScratch& canvas) {
  RgbaImage image;
  const PreviewResult result = PreviewThumbnail(design, size, image, &canvas);
  if (!result.ok) return FailureKey(result);
  WriteRgbaPng(png, image);
  const RgbaImage decoded = ReadRgbaPng(png);
  PixelHash hash;
  hash.Add(static_cast<std::uint32_t>(decoded.width));
  hash.Add(static_cast<std::uint32_t>(decoded.height));
  hash.Add(decoded.pixels);
  return std::to_string(decoded.width) + "x" + std::to_string(decoded.height) + ":" + hash.Text();
}

// "<relative path>\t<picture>" -> "<size>:<hash>" or "failed:<reason>".
using PixelTable = std::map<std::string, std::string>;

PixelTable DrawCorpus(const std::filesystem::path& corpus) {
  std::vector<std::filesystem::path> designs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const DesignFormat* format = FindDesignFormat(DesignExtension(entry.path()));
    if (format != nullptr && format->Previewable()) designs.push_back(entry.path());
  }
  const TempDir out;
  const std::filesystem::path png = out / "picture.png";
  PixelTable table;
  // One canvas for every picture, as the command line keeps one: each
  // picture must find it as clean as a new one.
  CanvasScratch canvas;
  for (const std::filesystem::path& design : designs) {
    const std::string name = design.lexically_relative(corpus).generic_string();
    table[name + "\tpreview"] = PreviewKey(design, png, canvas);
    for (const int size : kThumbnailSizes) {
      table[name + "\tthumbnail " + std::to_string(size)] = ThumbnailKey(design, size, png, canvas);
    }
  }
  EXPECT_TRUE(canvas.AllZero());
  return table;
}

PixelTable ReadTable() {
  PixelTable table;
  std::ifstream in(kTable);
  std::string line;
  while (std::getline(in, line)) {
    // <value>\t<relative path>\t<picture>
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    table[line.substr(tab + 1)] = line.substr(0, tab);
  }
  return table;
}

void WriteTable(const PixelTable& table) {
  std::ofstream out(kTable, std::ios::binary | std::ios::trunc);
  for (const auto& [key, value] : table) out << value << '\t' << key << '\n';
  ASSERT_TRUE(out.good()) << kTable;
}

TEST(CorpusPixels, EveryPictureDecodesToThePinnedPixels) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  const PixelTable drawn = DrawCorpus(*corpus);
  ASSERT_FALSE(drawn.empty());
  const char* update = std::getenv("FENWIX_UPDATE_PIXEL_TABLE");
  if (update != nullptr && std::string(update) == "1") {
    WriteTable(drawn);
    return;
  }
  const PixelTable pinned = ReadTable();
  ASSERT_FALSE(pinned.empty()) << "no table " << kTable;
  int differing = 0;
  for (const auto& [key, value] : drawn) {
    const auto it = pinned.find(key);
    const std::string expected = it == pinned.end() ? "(not in the table)" : it->second;
    if (value != expected && ++differing <= 20) {
      ADD_FAILURE() << key << ": drew " << value << ", the table has " << expected;
    }
  }
  int missing = 0;
  for (const auto& [key, value] : pinned) missing += drawn.count(key) == 0 ? 1 : 0;
  EXPECT_EQ(differing, 0) << "pictures differing from the table";
  EXPECT_EQ(missing, 0) << "table entries whose design is not in the corpus";
}

}  // namespace
}  // namespace fenwix
