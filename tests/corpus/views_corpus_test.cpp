// Every design of the corpus viewed whole at 1000 x 1000 in both looks:
// the flat look within one level of the plain per-pixel drawing on every
// channel, the realistic look with the flat look's silhouette, and both
// pinned by their decoded pixels in tests/data/corpus_views.tsv (no design
// file is kept in the project).
//
// FENWIX_UPDATE_PIXEL_TABLE=1 rewrites the table from the code at hand; do
// that only for a change that is meant to alter pictures, and review it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/formattable.h"
#include "platform/file.h"
#include "platform/png.h"
#include "preview/loadeddesign.h"
#include "support/fixtures.h"
#include "support/pixelreference.h"
#include "support/pixeltable.h"
#include "support/tempdir.h"

namespace fenwix {
namespace {

constexpr int kSide = 1000;
constexpr double kSewnShareCompared = 0.02;
const std::filesystem::path kTable = std::filesystem::path(FENWIX_TEST_DATA) / "corpus_views.tsv";

std::string Key(const RgbaImage& image, const std::filesystem::path& png) {
  WriteRgbaPng(png, image);
  const RgbaImage decoded = ReadRgbaPng(png);
  test::PixelHash hash;
  hash.Add(static_cast<std::uint32_t>(decoded.width));
  hash.Add(static_cast<std::uint32_t>(decoded.height));
  hash.Add(decoded.pixels);
  return std::to_string(decoded.width) + "x" + std::to_string(decoded.height) + ":" + hash.Text();
}

// The largest difference on any channel of any pixel.
int MaxDifference(const RgbaImage& a, const RgbaImage& b) {
  if (a.pixels.size() != b.pixels.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
  return most;
}

// Pixels sewn (alpha at least half) in both over those sewn in either.
double SewnIou(const RgbaImage& a, const RgbaImage& b) {
  std::int64_t both = 0;
  std::int64_t either = 0;
  for (std::size_t i = 3; i < a.pixels.size(); i += 4) {
    const bool in_a = a.pixels[i] >= 128;
    const bool in_b = b.pixels[i] >= 128;
    both += in_a && in_b;
    either += in_a || in_b;
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

// The share of the picture sewn (alpha at least half).
double SewnShare(const RgbaImage& image) {
  std::int64_t sewn = 0;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) sewn += image.pixels[i] >= 128;
  return static_cast<double>(sewn) / (static_cast<double>(image.pixels.size()) / 4);
}

TEST(CorpusViews, FlatIsTheReferenceWithinOneLevelAndBothLooksAreThePinnedPixels) {
  const std::optional<std::filesystem::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  std::vector<std::filesystem::path> designs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    if (!entry.is_regular_file()) continue;
    const DesignFormat* format = FindDesignFormat(DesignExtension(entry.path()));
    if (format != nullptr && format->Previewable()) designs.push_back(entry.path());
  }
  const TempDir out;
  const std::filesystem::path png = out / "view.png";
  test::PixelTable drawn;
  int compared = 0;
  for (const std::filesystem::path& path : designs) {
    const std::string name = path.lexically_relative(*corpus).generic_string();
    const LoadedDesign design = LoadedDesign::FromFile(path);
    if (!design.Ok()) continue;  // the pixel table pins why
    ViewRequest request;
    request.width = request.height = kSide;
    request.region = design.Extent();
    RgbaImage flat;
    RgbaImage realistic;
    ASSERT_TRUE(design.DrawView(request, flat)) << name;
    request.look = ViewLook::kRealistic;
    ASSERT_TRUE(design.DrawView(request, realistic)) << name;
    drawn[name + "\tview flat " + std::to_string(kSide)] = Key(flat, png);
    drawn[name + "\tview realistic " + std::to_string(kSide)] = Key(realistic, png);
    request.look = ViewLook::kFlat;
    RgbaImage reference;
    if (!test::ReferenceView(*design.Design(), request, reference)) continue;  // the thumbnail's drawing
    ++compared;
    EXPECT_LE(MaxDifference(flat, reference), 1) << name;
    // Stitches in place show as knots only in the realistic look, so the
    // silhouettes are compared where they cannot outweigh the thread: the
    // sparse sample designs of a few hundred stitches, most in place, are left out.
    if (SewnShare(flat) >= kSewnShareCompared) {
      EXPECT_GE(SewnIou(flat, realistic), 0.9) << name;
    }
  }
  EXPECT_GT(compared, 0) << "no design is drawn with wide thread at this size";

  test::ExpectPixelTable(kTable, drawn, "views");
}

}  // namespace
}  // namespace fenwix
