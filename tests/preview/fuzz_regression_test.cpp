// Inputs that fuzzing once found to crash the engine or throw inside it,
// kept in fuzz/regressions/ and replayed here as designs of every format and
// as nameless bytes: each must end as a plain failure or a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/formattable.h"
#include "preview/preview.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

TEST(FuzzRegressions, EveryKeptInputEndsWithoutAFault) {
  const std::filesystem::path folder = std::filesystem::path(FENWIX_SOURCE_DIR) / "fuzz" / "regressions";
  int replayed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    const test::Bytes bytes = test::ReadFile(entry.path());
    std::vector<std::string> names = {""};
    for (const DesignFormat& format : DesignFormatTable) names.push_back("design." + std::string(format.extension));
    for (const std::string& name : names) {
      Surface bitmap;
      const PreviewResult menu = PreviewDesignBytes(bytes, name, PreviewParams{}, bitmap);
      EXPECT_NE(menu.reason, FailureReason::kInternal) << entry.path() << " as " << name << ": " << menu.failure;
      RgbaImage thumbnail;
      const PreviewResult thumb = PreviewThumbnailBytes(bytes, name, 96, thumbnail);
      EXPECT_NE(thumb.reason, FailureReason::kInternal) << entry.path() << " as " << name << ": " << thumb.failure;
    }
    ++replayed;
  }
  RecordProperty("replayed", replayed);
}

}  // namespace
}  // namespace fenwix
