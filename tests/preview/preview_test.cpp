#include "preview/preview.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "preview/dispatch.h"
#include "preview/menutext.h"
#include "preview/settings.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::TajimaRecord;

Bytes SmallDst() {
  Bytes body;
  for (int i = 0; i < 30; ++i) body = Cat({body, TajimaRecord(i % 2 ? -60 : 60, 8)});
  return Cat({Bytes(512, 0x20), body, {0x00, 0x00, 0xF3}});
}

TEST(DefaultColorTable, RepeatsThePaletteInOrder) {
  const ThreadColorTable table = DefaultColorTable();
  EXPECT_EQ(table[0], MakeColor(0, 0, 255));
  EXPECT_EQ(table[35], MakeColor(255, 96, 95));
  EXPECT_EQ(table[36], MakeColor(0, 0, 255));   // slot 37 is blue again
  EXPECT_EQ(table[253], MakeColor(0, 128, 0));  // slot 254 is palette colour 2
}

TEST(PreviewExtensionTable, EveryDesignFormatButThreeCanBePreviewed) {
  for (const DesignFormatEntry& entry : DesignFormatTable) {
    const std::string dotted = "." + std::string(entry.extension);
    const bool listed = std::any_of(PreviewExtensionTable.begin(), PreviewExtensionTable.end(),
                                    [&](const PreviewExtensionEntry& e) { return e.extension == dotted; });
    const bool expected = dotted != ".blk" && dotted != ".cnd" && dotted != ".zip";
    EXPECT_EQ(listed, expected) << dotted;
  }
}

TEST(BuildDesignPreview, DrawsADesignAndCleansUp) {
  TempDir folder;
  const auto design = folder / "small.dst";
  test::WriteFile(design, SmallDst());
  const PreviewPaths paths = PreviewPaths::In(folder.path());
  Surface bitmap;
  PreviewOutput output;
  ErrorFlag error = 0;
  BuildDesignPreview(design, paths, PreviewParams{}, bitmap, output, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(output.format, FormatCode::kDst);
  EXPECT_EQ(output.info.Width(), 60);
  EXPECT_EQ(output.info.Height(), 240);
  EXPECT_EQ(output.info.StitchCount, 31);
  EXPECT_EQ(bitmap.Width(), 202);
  EXPECT_EQ(bitmap.Height(), 102);
  for (const auto& path : {paths.primary, paths.secondary, paths.third}) EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(test::ReadFile(design), SmallDst()) << "the design file is never modified";
}

TEST(BuildDesignPreview, FormatsWithoutPreviewEndAsFailures) {
  for (const char* name : {"a.blk", "a.cnd", "a.zip", "a.edr", "a.txt", "a"}) {
    TempDir folder;
    const auto design = folder / name;
    test::WriteFile(design, SmallDst());
    // A leftover work file from an earlier crash is removed too.
    test::WriteFile(folder / "_temp10_.tmp", {1, 2, 3});
    Surface bitmap;
    PreviewOutput output;
    ErrorFlag error = 0;
    BuildDesignPreview(design, PreviewPaths::In(folder.path()), PreviewParams{}, bitmap, output, error);
    EXPECT_EQ(error, 1) << name;
    EXPECT_EQ(test::ReadFile(design), SmallDst()) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "_temp10_.tmp")) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "__temp9_.tmp")) << name;
  }
}

TEST(PreviewDesign, MalformedInputFailsCleanly) {
  std::mt19937 random(1234);
  Bytes noise(5000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"one byte", {0x80}},
      {"a header only", Bytes(512, 0x20)},
      {"random bytes (some happen to decode)", noise},
  };
  for (const auto& [what, bytes] : cases) {
    const test::Preview p = test::PreviewBytes("x.dst", bytes);
    EXPECT_TRUE(p.result.failure.empty()) << what << ": " << p.result.failure;
    if (std::string(what).rfind("random", 0) != 0) {
      EXPECT_FALSE(p.result.ok) << what;
    }
  }
}

TEST(PreviewDesign, FoldersAndUnreadableFilesAreNotDesigns) {
  TempDir folder;
  std::filesystem::create_directory(folder / "folder.dst");
  Surface bitmap;
  EXPECT_FALSE(PreviewDesign(folder / "folder.dst", PreviewParams{}, bitmap).ok);
  EXPECT_FALSE(PreviewDesign(folder / "missing.dst", PreviewParams{}, bitmap).ok);

  const auto locked = folder / "locked.dst";
  test::WriteFile(locked, SmallDst());
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const PreviewResult result = PreviewDesign(locked, PreviewParams{}, bitmap);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  if (getuid() != 0) {  // root reads anything
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.failure.empty()) << "an open failure is an I/O error, reported as such";
  }
}

TEST(PreviewDesign, LeavesNothingInTheTemporaryFolder) {
  TempDir tmp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test::PreviewBytes("ok.dst", SmallDst());
  test::PreviewBytes("bad.dst", {1, 2, 3});
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(PreviewGolden, SampleAtDefaultAndOtherSettings) {
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
  struct Case {
    const char* golden;
    const char* settings;
  };
  const Case cases[] = {
      {"flower_default", ""},
      // Half the millimetres per 200 pixels: twice the scale, reduced to fit.
      {"flower_calibrated", "[FENWIXForm]\nCALIB_WIDTH=30\nCALIB_HEIGHT=45\nCONTEXTMENU_IMAGEWIDTH=160\n"
                            "CONTEXTMENU_IMAGEHEIGHT=120\n"},
  };
  for (const Case& c : cases) {
    Surface bitmap;
    const PreviewResult r = PreviewDesign(sample, PreviewParams::From(ParsePreviewSettings(c.settings)), bitmap);
    ASSERT_TRUE(r.ok) << c.golden;
    test::ExpectMatchesGolden(bitmap, c.golden);
  }
}

TEST(PreviewSettings, ReadFromTheSettingsText) {
  struct Case {
    const char* text;
    int calib_width, calib_height, width, height;
    bool mms;
  };
  const Case cases[] = {
      {"", 60, 60, 200, 100, true},
      {"[FENWIXForm]\nCALIB_WIDTH=0\nCALIB_HEIGHT=75\n", 60, 75, 200, 100, true},
      {"[fenwixform]\r\ncontextmenu_imagewidth = 300\r\nCONTEXTMENU_IMAGEHEIGHT=$96\r\nUNITS_MMS=0\r\n", 60, 60,
       300, 150, false},
      {"[Other]\nCALIB_WIDTH=10\n[FENWIXForm]\nCALIB_HEIGHT=abc\nUNITS_MMS=2\n", 60, 60, 200, 100, true},
      {"[FENWIXForm]\nCALIB_WIDTH=--5\nCALIB_HEIGHT=-+7\nCONTEXTMENU_IMAGEWIDTH=--9223372036854775808\n", 60, 60, 200,
       100, true},
  };
  for (const Case& c : cases) {
    const PreviewSettings s = ParsePreviewSettings(c.text);
    EXPECT_EQ(s.calib_width, c.calib_width) << c.text;
    EXPECT_EQ(s.calib_height, c.calib_height) << c.text;
    EXPECT_EQ(s.image_width, c.width) << c.text;
    EXPECT_EQ(s.image_height, c.height) << c.text;
    EXPECT_EQ(s.units_mms, c.mms) << c.text;
  }
  EXPECT_DOUBLE_EQ(ParsePreviewSettings("[FENWIXForm]\nCALIB_WIDTH=0").ScaleX(), 200.0 / 60);
  EXPECT_EQ(ReadPreviewSettings("/nonexistent/FENWIX.INI").image_width, 200);

  // Read from a file: what lies beyond its first megabyte is not read.
  TempDir folder;
  const std::string head = "[FENWIXForm]\r\nCONTEXTMENU_IMAGEWIDTH=321\r\n";
  std::string text = head + std::string((1 << 20) - head.size() - 10, ';') + "\r\nUNITS_MMS=0\r\n";
  test::WriteFile(folder / "FENWIX.INI", test::Bytes(text.begin(), text.end()));
  const PreviewSettings from_file = ReadPreviewSettings(folder / "FENWIX.INI");
  EXPECT_EQ(from_file.image_width, 321);
  EXPECT_TRUE(from_file.units_mms);
}

TEST(MenuText, SizesAndLines) {
  EXPECT_EQ(FormatDesignSize(false, true, 1234), "123.4");
  EXPECT_EQ(FormatDesignSize(true, true, 1234), "123.4 mm");
  EXPECT_EQ(FormatDesignSize(false, false, 1234), "4.86");
  EXPECT_EQ(FormatDesignSize(true, false, 567), "2.23 inches");
  EXPECT_EQ(FormatDesignSize(true, true, 0), "0.0 mm");
  EXPECT_EQ(FormatDesignSize(false, false, 0), "0.00");
  DesignInfo info;
  info.MinX = -600;
  info.MaxX = 634;
  info.MinY = 0;
  info.MaxY = 567;
  info.StitchCount = 950;
  info.ThreadChanges = 7;
  info.DistinctColors = 5;
  EXPECT_EQ(SizeLine(info, true), "123.4x56.7 mm, 950 stitches");
  EXPECT_EQ(SizeLine(info, false), "4.86x2.23 inches, 950 stitches");
  EXPECT_EQ(ColorLine(info), "7 thread changes, 5 colors");
  EXPECT_EQ(DisplayFileName("/a/b/rose.pes"), "rose.pes");
  EXPECT_EQ(DisplayFileName("C:\\x\\y\\rose.pes"), "rose.pes");
}

}  // namespace
}  // namespace fenwix
