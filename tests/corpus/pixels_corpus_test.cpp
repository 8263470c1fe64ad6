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
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "platform/file.h"
#include "platform/png.h"
#include "preview/preview.h"
#include "support/fixtures.h"
#include "support/pixeltable.h"
#include "support/tempdir.h"

namespace fenwix {
namespace {

using test::PixelHash;
using test::PixelTable;

constexpr int kThumbnailSizes[] = {8, 48, 96, 256, 2560};
const std::filesystem::path kTable = std::filesystem::path(FENWIX_TEST_DATA) / "corpus_pixels.tsv";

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

TEST(CorpusPixels, EveryPictureDecodesToThePinnedPixels) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  const PixelTable drawn = DrawCorpus(*corpus);
  ASSERT_FALSE(drawn.empty());
  test::ExpectPixelTable(kTable, drawn, "pictures");
}

}  // namespace
}  // namespace fenwix
