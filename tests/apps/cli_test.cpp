// fenwix-preview as a user runs it: exit codes, the printed lines, the PNG
// and the JSON summary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/png.h"
#include "preview/loadeddesign.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in `folder` with the arguments (already quoted).
CliRun RunPreview(const std::filesystem::path& folder, const std::string& args) {
  const std::string command =
      "cd '" + folder.string() + "' && '" FENWIX_PREVIEW_BIN "' " + args + " 2>'" + (folder / "stderr.txt").string() + "'";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.out += buffer.data();
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const test::Bytes err = test::ReadFile(folder / "stderr.txt");
  run.err.assign(err.begin(), err.end());
  std::filesystem::remove(folder / "stderr.txt");
  return run;
}

const std::string kSample = std::string(FENWIX_SOURCE_DIR) + "/samples/flower.dst";

TEST(FenwixPreview, PrintsTheMenuLinesAndWritesThePng) {
  TempDir folder;
  const CliRun run = RunPreview(folder.path(), "'" + kSample + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "flower.dst\n36.0x63.4 mm, 567 stitches\n3 thread changes, 3 colors\n");
  ASSERT_TRUE(std::filesystem::exists(folder / "flower.png"));
  // The PNG holds exactly the preview's pixels.
  Surface expected;
  ASSERT_TRUE(PreviewDesign(kSample, PreviewParams{}, expected).ok);
  const Surface png = ReadPng(folder / "flower.png");
  ASSERT_EQ(png.Width(), 202);
  ASSERT_EQ(png.Height(), 102);
  EXPECT_TRUE(std::equal(png.Pixels().begin(), png.Pixels().end(), expected.Pixels().begin()));
}

TEST(FenwixPreview, FailuresAndUsage) {
  TempDir folder;
  test::WriteFile(folder / "broken.dst", {1, 2, 3});
  const CliRun broken = RunPreview(folder.path(), "broken.dst");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "broken.dst\nFile cannot be displayed.\nProbably it is corrupted or not an embroidery file.\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "broken.png"));

  // One good and one bad file: both are reported, the status says failure.
  const CliRun mixed = RunPreview(folder.path(), "'" + kSample + "' broken.dst");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.out.find("567 stitches"), std::string::npos);

  for (const char* args : {"", "--bogus x.dst", "-o", "-o out.png a.dst b.dst", "--settings", "--size 0x5 a.dst",
                           "--size 10 a.dst", "--size 10x99999 a.dst", "--size 2000x2000 a.dst"}) {
    EXPECT_EQ(RunPreview(folder.path(), args).status, 2) << args;
  }
  EXPECT_EQ(RunPreview(folder.path(), "--help").status, 0);
}

TEST(FenwixPreview, SettingsAndOutputPath) {
  TempDir folder;
  test::WriteFile(folder / "FENWIX.INI", [] {
    const std::string ini = "[FENWIXForm]\r\nUNITS_MMS=0\r\nCONTEXTMENU_IMAGEWIDTH=120\r\nCONTEXTMENU_IMAGEHEIGHT=80\r\n";
    return test::Bytes(ini.begin(), ini.end());
  }());
  const CliRun run = RunPreview(folder.path(), "--settings FENWIX.INI -o out.png '" + kSample + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("1.42x2.50 inches, 567 stitches"), std::string::npos) << run.out;
  const Surface png = ReadPng(folder / "out.png");
  EXPECT_EQ(png.Width(), 122);
  EXPECT_EQ(png.Height(), 82);
}

// A settings file saved by Notepad as "Unicode" is read; one that cannot be
// used at all is said on standard error, and the defaults apply.
TEST(FenwixPreview, SettingsFileEncodingsAndUnusableFiles) {
  TempDir folder;
  const std::string ini = "[FENWIXForm]\r\nUNITS_MMS=0\r\n";
  test::Bytes utf16 = {0xFF, 0xFE};
  for (const char c : ini) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
  test::WriteFile(folder / "UNICODE.INI", utf16);
  const CliRun unicode = RunPreview(folder.path(), "--no-png --settings UNICODE.INI '" + kSample + "'");
  EXPECT_EQ(unicode.status, 0);
  EXPECT_NE(unicode.out.find(" inches, 567 stitches"), std::string::npos) << unicode.out;
  EXPECT_EQ(unicode.err, "");

  const CliRun missing = RunPreview(folder.path(), "--no-png --settings MISSING.INI '" + kSample + "'");
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.out.find(" mm, 567 stitches"), std::string::npos) << missing.out;
  EXPECT_EQ(missing.err, "fenwix-preview: settings file MISSING.INI cannot be used (no such file); using the defaults\n");
}

// Every stitch follows a jump: nothing is sewn, so no blank picture either.
TEST(FenwixPreview, NoThumbnailOfADesignThatSewsNothing) {
  TempDir folder;
  test::Bytes jumps(512, 0x20);
  for (int i = 0; i < 10; ++i) jumps = test::Cat({jumps, test::TajimaRecord(40, 0, 0x83), test::TajimaRecord(40, 0)});
  test::WriteFile(folder / "jumps.dst", test::Cat({jumps, test::TajimaRecord(0, 0, 0xF3)}));
  const CliRun run = RunPreview(folder.path(), "--thumbnail 64 jumps.dst -o jumps.png");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nothing is sewn"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "jumps.png"));
}

TEST(FenwixPreview, JsonLinesWithExactlyTheDocumentedKeys) {
  TempDir folder;
  test::WriteFile(folder / "broken.dst", {1, 2, 3});
  const CliRun run = RunPreview(folder.path(), "--json --no-png '" + kSample + "' broken.dst nothing.xyz");
  EXPECT_EQ(run.status, 1);
  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(run.out.substr(start, end - start)));
  }
  ASSERT_EQ(objects.size(), 3u);
  const std::set<std::string> keys = {"file",  "ok",      "format",   "lines",          "width",
                                      "height", "min_x",  "max_x",    "min_y",          "max_y",
                                      "stitches", "thread_changes", "colors", "background", "threads",
                                      "blocks", "color_source", "error"};
  for (const nlohmann::json& o : objects) {
    std::set<std::string> got;
    for (const auto& item : o.items()) got.insert(item.key());
    EXPECT_EQ(got, keys);
  }
  const nlohmann::json& good = objects[0];
  EXPECT_TRUE(good["ok"]);
  EXPECT_EQ(good["format"], 3);
  EXPECT_EQ(good["width"], 360);
  EXPECT_EQ(good["height"], 634);
  EXPECT_EQ(good["max_x"].get<int>() - good["min_x"].get<int>(), 360);
  EXPECT_EQ(good["stitches"], 567);
  EXPECT_EQ(good["thread_changes"], 3);
  EXPECT_EQ(good["colors"], 3);
  EXPECT_EQ(good["background"], "#ffffff");
  EXPECT_EQ(good["threads"], nlohmann::json::parse(R"(["#0000ff", "#008000", "#ff0000"])"));
  EXPECT_EQ(good["lines"][1], "36.0x63.4 mm, 567 stitches");
  // The thread sequence: no names without a colour file that gives them.
  EXPECT_EQ(good["blocks"], nlohmann::json::parse(R"([{"color": "#0000ff", "stitches": 360},
      {"color": "#008000", "stitches": 91}, {"color": "#ff0000", "stitches": 116}])"));
  EXPECT_EQ(objects[1]["blocks"], nlohmann::json::array());
  EXPECT_TRUE(good["error"].is_null());
  EXPECT_EQ(objects[1]["error"], "too short for its format");
  EXPECT_EQ(objects[2]["error"], "no such file");
  EXPECT_NE(run.err.find("broken.dst: too short for its format"), std::string::npos) << run.err;
  EXPECT_FALSE(objects[1]["ok"]);
  EXPECT_EQ(objects[1]["format"], 3);
  EXPECT_EQ(objects[1]["lines"][1], "File cannot be displayed.");
  EXPECT_TRUE(objects[2]["format"].is_null());
  EXPECT_FALSE(std::filesystem::exists(folder / "flower.png"));
}

TEST(FenwixPreview, ThumbnailIsTheTransparentPictureOfTheAskedSize) {
  TempDir folder;
  const CliRun run = RunPreview(folder.path(), "--thumbnail 256 --json -o t.png '" + kSample + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"stitches\":567"), std::string::npos) << "the same figures: " << run.out;
  const RgbaImage png = ReadRgbaPng(folder / "t.png");
  RgbaImage expected;
  ASSERT_TRUE(PreviewThumbnail(kSample, 256, expected).ok);
  EXPECT_EQ(png.height, 256);  // the sample is taller than wide
  EXPECT_EQ(png.width, expected.width);
  EXPECT_EQ(png.pixels, expected.pixels);
  int sewn = 0;
  for (std::size_t i = 3; i < png.pixels.size(); i += 4) sewn += png.pixels[i] == 255;
  EXPECT_GT(sewn, 1000) << "the first stitches lie in the region";
  EXPECT_EQ(png.pixels[3], 0) << "the corner is transparent";

  for (const char* size : {"7", "2561", "x"}) {
    EXPECT_EQ(RunPreview(folder.path(), std::string("--thumbnail ") + size + " '" + kSample + "'").status, 2) << size;
  }
  test::WriteFile(folder / "broken.pes", {1, 2, 3});
  EXPECT_EQ(RunPreview(folder.path(), "--thumbnail 64 -o b.png broken.pes").status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.png")) << "no empty picture for a design that cannot be shown";
}

TEST(FenwixPreview, ViewsTheDesignAsTheEngineDrawsIt) {
  TempDir folder;
  const std::string heart = std::string(FENWIX_SOURCE_DIR) + "/samples/heart.exp";
  const CliRun run = RunPreview(folder.path(), "--view 300x200 --region 0,-330,420,-50 --thread-width 0.6 --upto 120 "
                                               "--json -o v.png '" + heart + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["blocks"], nlohmann::json::parse(R"([{"color": "#cd2654", "stitches": 641, "name": "Rose"},
      {"color": "#faa0b4", "stitches": 599, "name": "Blush"}])")) << "names from heart.txt";
  const RgbaImage png = ReadRgbaPng(folder / "v.png");
  const LoadedDesign design = LoadedDesign::FromFile(heart);
  ViewRequest request;
  request.width = 300;
  request.height = 200;
  request.region = ViewRegion{0, -330, 420, -50};
  request.thread_width_mm = 0.6;
  request.upto = 120;
  RgbaImage expected;
  ASSERT_TRUE(design.DrawView(request, expected));
  EXPECT_EQ(png.width, 300);
  EXPECT_EQ(png.pixels, expected.pixels);
  int sewn = 0;
  for (std::size_t i = 3; i < png.pixels.size(); i += 4) sewn += png.pixels[i] == 255;
  EXPECT_GT(sewn, 1000) << "the first stitches lie in the region";

  // Nothing sewn yet: a transparent picture; the whole design by default.
  ASSERT_EQ(RunPreview(folder.path(), "--view 64x64 --upto 0 -o none.png '" + heart + "'").status, 0);
  const RgbaImage none = ReadRgbaPng(folder / "none.png");
  EXPECT_TRUE(std::all_of(none.pixels.begin(), none.pixels.end(), [](std::uint8_t b) { return b == 0; }));
  ASSERT_EQ(RunPreview(folder.path(), "--view 64x64 -o all.png '" + kSample + "'").status, 0);
  RgbaImage thumbnail;
  ASSERT_TRUE(PreviewThumbnail(kSample, 64, thumbnail).ok);
  ASSERT_EQ(RunPreview(folder.path(), "--view " + std::to_string(thumbnail.width) + "x64 -o small.png '" + kSample + "'")
                .status, 0);
  EXPECT_EQ(ReadRgbaPng(folder / "small.png").pixels, thumbnail.pixels) << "the thumbnail at its size";

  for (const char* args : {"--view 0x10", "--view 4097x10", "--view 10", "--view 10x10 --region 1,2,3",
                           "--view 10x10 --region 5,5,5,5", "--view 10x10 --region 1,x,3,4",
                           "--view 10x10 --upto -1", "--view 10x10 --thread-width 0", "--view 10x10 --thread-width 11",
                           "--upto 5", "--region 0,0,1,1", "--thread-width 1", "--view 10x10 --thumbnail 64"}) {
    EXPECT_EQ(RunPreview(folder.path(), std::string(args) + " '" + kSample + "'").status, 2) << args;
  }
  test::WriteFile(folder / "broken.pes", {1, 2, 3});
  EXPECT_EQ(RunPreview(folder.path(), "--view 64x64 -o b.png broken.pes").status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.png"));
}

}  // namespace
}  // namespace fenwix
