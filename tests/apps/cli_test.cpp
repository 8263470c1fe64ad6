// fenwix-preview as a user runs it: exit codes, the printed lines, the PNG
// and the JSON summary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <map>
#include <set>
#include <string>

#include "platform/png.h"
#include "preview/loadeddesign.h"
#include "support/fixtures.h"
#include "support/scratchdisk.h"

namespace fenwix {
namespace {

// Result of one run; status stays -1 when popen fails or the program does not end by exiting (for
// example, it is killed by a signal), so such a run never matches an expected code of 0, 1 or 2.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in `folder` with the arguments (already quoted).
CliRun RunPreview(const std::filesystem::path& folder, const std::string& args, const std::string& as = "") {
  // Standard error goes elsewhere: the folder may be the full disk under test.
  const TempDir logs;
  // Standard error goes to a file in a separate scratch folder and is read back after the program
  // ends; only standard output comes through the pipe.
  const std::filesystem::path err = logs / "stderr.txt";
  // The shell first changes into folder, so a relative -o path, or a picture named after its
  // design, lands there; the as prefix comes before the program's path, and each path is wrapped
  // in single quotes for the shell.
  const std::string command = "cd '" + folder.string() + "' && " + as + "'" FENWIX_PREVIEW_BIN "' " + args + " 2>'" +
                              err.string() + "'";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  // Standard output is read in pieces of at most 4095 characters and appended until end of file; a
  // longer line simply arrives in several pieces.
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.out += buffer.data();
  // pclose waits for the shell and returns its wait status; only a normal exit yields a code.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose, so the file holds everything the program wrote to standard error.
  const test::Bytes bytes = test::ReadFile(err);
  run.err.assign(bytes.begin(), bytes.end());
  return run;
}

// The same as a user without privileges when the tests run as root, so
// that a file without read permission is one.
CliRun RunPreviewAs(const std::filesystem::path& folder, const std::string& args) {
  // The prefix returned by test::AsUnprivileged() goes in front of the program in the shell
  // command.
  return RunPreview(folder, args, test::AsUnprivileged());
}

// An absolute path, so it works from whatever folder RunPreview changes into; several tests expect
// this sample's figures, such as 567 stitches.
const std::string kSample = std::string(FENWIX_SOURCE_DIR) + "/samples/flower.dst";

// Single quotes keep a path with spaces as one shell argument.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Lines of standard error, each checked to be one of ours.
std::vector<std::string> ErrorLines(const std::string& err) {
  // Splits on newlines. Both "a\nb\n" and "a\nb" give {"a", "b"}, and an empty string gives no
  // lines, so a run that wrote nothing compares equal to an empty vector.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(err.substr(start, end - start));
  }
  // A last piece with no newline after it is kept as a line of its own.
  if (start < err.size()) lines.push_back(err.substr(start));
  return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Counts occurrences that do not overlap, because the search resumes after each match: "aaaa"
  // holds "aa" twice.
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // Stores names only, not full paths; the set is sorted, so two listings compare equal whatever
  // order the directory gives.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(FenwixPreview, PrintsTheMenuLinesAndWritesThePng) {
  TempDir folder;
  // Only the design's path is given, so the picture is written into the working folder under the
  // design's base name with .png in place of its extension.
  const CliRun run = RunPreview(folder.path(), "'" + kSample + "'");
  EXPECT_EQ(run.status, 0);
  // Three lines: the file's name, then the size and stitch count, then the thread changes and
  // colours.
  EXPECT_EQ(run.out, "flower.dst\n36.0x63.4 mm, 567 stitches\n3 thread changes, 3 colors\n");
  ASSERT_TRUE(std::filesystem::exists(folder / "flower.png"));
  // The PNG holds exactly the preview's pixels.
  Surface expected;
  // The library's own preview with default parameters is the reference, and the program must write
  // exactly the same pixels.
  ASSERT_TRUE(PreviewDesign(kSample, PreviewParams{}, expected).ok);
  const Surface png = ReadPng(folder / "flower.png");
  ASSERT_EQ(png.Width(), 202);
  ASSERT_EQ(png.Height(), 102);
  // Compares every pixel of the PNG with the start of the reference's pixels.
  EXPECT_TRUE(std::equal(png.Pixels().begin(), png.Pixels().end(), expected.Pixels().begin()));
}

TEST(FenwixPreview, FailuresAndUsage) {
  TempDir folder;
  // Three bytes are too few to be a design of any kind.
  test::WriteFile(folder / "broken.dst", {1, 2, 3});
  const CliRun broken = RunPreview(folder.path(), "broken.dst");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "broken.dst\nFile cannot be displayed.\nProbably it is corrupted or not an embroidery file.\n");
  // A failing design leaves no picture behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "broken.png"));

  // One good and one bad file: both are reported, the status says failure.
  const CliRun mixed = RunPreview(folder.path(), "'" + kSample + "' broken.dst");
  // The good file is still printed, yet a single failing file makes the whole run exit with 1.
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.out.find("567 stitches"), std::string::npos);

  // Each of these is a usage error with exit code 2: no file, an unknown option, an option without
  // its value, -o with two designs, a size with a zero side, a size without an x, a size too
  // large, and a job count of zero, above 256 or not a number. The full-disk test accepts
  // 1000x1000.
  for (const char* args : {"", "--bogus x.dst", "-o", "-o out.png a.dst b.dst", "--settings", "--size 0x5 a.dst",
                           "--size 10 a.dst", "--size 10x99999 a.dst", "--size 2000x2000 a.dst", "--jobs 0 a.dst",
                           "--jobs 257 a.dst", "--jobs two a.dst", "a.dst --jobs"}) {
    EXPECT_EQ(RunPreview(folder.path(), args).status, 2) << args;
  }
  // Asking for help is not an error.
  EXPECT_EQ(RunPreview(folder.path(), "--help").status, 0);
}

TEST(FenwixPreview, SettingsAndOutputPath) {
  TempDir folder;
  test::WriteFile(folder / "FENWIX.INI", [] {
    // Uses Windows line ends. UNITS_MMS=0 turns the printed size into inches, and the two
    // CONTEXTMENU values set the picture's size.
    const std::string ini = "[FENWIXForm]\r\nUNITS_MMS=0\r\nCONTEXTMENU_IMAGEWIDTH=120\r\nCONTEXTMENU_IMAGEHEIGHT=80\r\n";
    return test::Bytes(ini.begin(), ini.end());
  }());
  const CliRun run = RunPreview(folder.path(), "--settings FENWIX.INI -o out.png '" + kSample + "'");
  EXPECT_EQ(run.status, 0);
  // 36.0 mm / 25.4 = 1.417, which rounds to 1.42, and 63.4 mm / 25.4 = 2.496, which rounds to
  // 2.50.
  EXPECT_NE(run.out.find("1.42x2.50 inches, 567 stitches"), std::string::npos) << run.out;
  const Surface png = ReadPng(folder / "out.png");
  // The picture is two pixels wider and taller than the 120x80 asked for in the settings file.
  EXPECT_EQ(png.Width(), 122);
  EXPECT_EQ(png.Height(), 82);
}

// A settings file saved by Notepad as "Unicode" is read; one that cannot be
// used at all is said on standard error, and the defaults apply.
TEST(FenwixPreview, SettingsFileEncodingsAndUnusableFiles) {
  TempDir folder;
  const std::string ini = "[FENWIXForm]\r\nUNITS_MMS=0\r\n";
  // FF FE is the UTF-16 little-endian byte order mark; each ASCII character is then written as
  // that character followed by a zero byte.
  test::Bytes utf16 = {0xFF, 0xFE};
  for (const char c : ini) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
  test::WriteFile(folder / "UNICODE.INI", utf16);
  const CliRun unicode = RunPreview(folder.path(), "--no-png --settings UNICODE.INI '" + kSample + "'");
  EXPECT_EQ(unicode.status, 0);
  EXPECT_NE(unicode.out.find(" inches, 567 stitches"), std::string::npos) << unicode.out;
  // A settings file that can be read produces nothing on standard error.
  EXPECT_EQ(unicode.err, "");

  const CliRun missing = RunPreview(folder.path(), "--no-png --settings MISSING.INI '" + kSample + "'");
  // A settings file that cannot be used is not a failure: the exit code is 0, sizes are in
  // millimetres, and there is one line on standard error.
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.out.find(" mm, 567 stitches"), std::string::npos) << missing.out;
  EXPECT_EQ(missing.err, "fenwix-preview: settings file MISSING.INI cannot be used (no such file); using the defaults\n");
}

// Every stitch follows a jump: nothing is sewn, so no blank picture either.
TEST(FenwixPreview, NoThumbnailOfADesignThatSewsNothing) {
  TempDir folder;
  test::Bytes jumps(512, 0x20);
  // Ten pairs of records, each a flagged record followed by a plain one with the same move;
  // test::Cat joins the byte vectors in order.
  for (int i = 0; i < 10; ++i) jumps = test::Cat({jumps, test::TajimaRecord(40, 0, 0x83), test::TajimaRecord(40, 0)});
  test::WriteFile(folder / "jumps.dst", test::Cat({jumps, test::TajimaRecord(0, 0, 0xF3)}));
  const CliRun run = RunPreview(folder.path(), "--thumbnail 64 jumps.dst -o jumps.png");
  // With nothing sewn the run fails with 1 and writes no picture, not even a transparent one.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nothing is sewn"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "jumps.png"));
}

// Three threads of 30, 30 and 6 stitches: the sequence lists all three, each
// with its own stitches, while the menu's line leaves out the short tail.
TEST(FenwixPreview, JsonBlocksKeepAShortLastThread) {
  TempDir folder;
  test::Bytes dst(512, 0x20);
  for (int stitches : {30, 30, 6}) {
    // Skipped for the first run, when only the 512 bytes of spaces are present, so a flagged
    // record stands only between runs.
    if (dst.size() > 512) dst = test::Cat({dst, test::TajimaRecord(0, 0, 0xC3)});
    // Stitches alternate 20 left and 20 right while moving 4 along, so every stitch has a length
    // and the design has a size.
    for (int i = 0; i < stitches; ++i) dst = test::Cat({dst, test::TajimaRecord(i % 2 ? 20 : -20, 4)});
  }
  test::WriteFile(folder / "three.dst", test::Cat({dst, test::TajimaRecord(0, 0, 0xF3)}));
  const CliRun run = RunPreview(folder.path(), "--json --no-png three.dst");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  std::vector<int> stitches;
  for (const nlohmann::json& block : j["blocks"]) stitches.push_back(block["stitches"].get<int>());
  // The counts are compared as a list, so the order of the blocks matters too.
  EXPECT_EQ(stitches, (std::vector<int>{30, 31, 8})) << j["blocks"];
  EXPECT_EQ(j["thread_changes"], 2) << "the menu's figure keeps its rule";
}

TEST(FenwixPreview, JsonLinesWithExactlyTheDocumentedKeys) {
  TempDir folder;
  test::WriteFile(folder / "broken.dst", {1, 2, 3});
  // Three inputs: a good design, a broken one and a name that does not exist. With --json each
  // gives one line of JSON on standard output, in that order.
  const CliRun run = RunPreview(folder.path(), "--json --no-png '" + kSample + "' broken.dst nothing.xyz");
  EXPECT_EQ(run.status, 1);
  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  // Each line is parsed on its own; a line that is not valid JSON makes parse throw, which fails
  // the test.
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(run.out.substr(start, end - start)));
  }
  // There is one object per input, including the inputs that failed.
  ASSERT_EQ(objects.size(), 3u);
  // The eighteen keys every object must carry, no more and no fewer. Keys that do not apply are
  // still present: error is null for the good design, and format is null for the missing file.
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
  // width is max_x minus min_x in tenths of a millimetre, so 360 gives the printed 36.0 mm, and
  // height 634 gives 63.4 mm.
  EXPECT_EQ(good["max_x"].get<int>() - good["min_x"].get<int>(), 360);
  EXPECT_EQ(good["stitches"], 567);
  EXPECT_EQ(good["thread_changes"], 3);
  EXPECT_EQ(good["colors"], 3);
  EXPECT_EQ(good["background"], "#ffffff");
  // Thread colours are lowercase #rrggbb strings.
  EXPECT_EQ(good["threads"], nlohmann::json::parse(R"(["#0000ff", "#008000", "#ff0000"])"));
  EXPECT_EQ(good["lines"][1], "36.0x63.4 mm, 567 stitches");
  // The thread sequence: no names without a colour file that gives them.
  EXPECT_EQ(good["blocks"], nlohmann::json::parse(R"([{"color": "#0000ff", "stitches": 360},
      {"color": "#008000", "stitches": 91}, {"color": "#ff0000", "stitches": 116}])"));
  // A design that cannot be read has an empty block list rather than null.
  EXPECT_EQ(objects[1]["blocks"], nlohmann::json::array());
  EXPECT_TRUE(good["error"].is_null());
  EXPECT_EQ(objects[1]["error"], "too short for its format");
  EXPECT_EQ(objects[2]["error"], "no such file");
  // The failure is also reported on standard error, with the path exactly as given on the command
  // line.
  EXPECT_NE(run.err.find("broken.dst: too short for its format"), std::string::npos) << run.err;
  EXPECT_FALSE(objects[1]["ok"]);
  // The broken file's format is still known, while the missing file at index 2 has none.
  EXPECT_EQ(objects[1]["format"], 3);
  // The printed lines of a failure match those of plain mode.
  EXPECT_EQ(objects[1]["lines"][1], "File cannot be displayed.");
  EXPECT_TRUE(objects[2]["format"].is_null());
  // --no-png writes no picture, even for the good design.
  EXPECT_FALSE(std::filesystem::exists(folder / "flower.png"));
}

TEST(FenwixPreview, ThumbnailIsTheTransparentPictureOfTheAskedSize) {
  TempDir folder;
  const CliRun run = RunPreview(folder.path(), "--thumbnail 256 --json -o t.png '" + kSample + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"stitches\":567"), std::string::npos) << "the same figures: " << run.out;
  const RgbaImage png = ReadRgbaPng(folder / "t.png");
  RgbaImage expected;
  // The library's thumbnail at the same size is the reference.
  ASSERT_TRUE(PreviewThumbnail(kSample, 256, expected).ok);
  EXPECT_EQ(png.height, 256);  // the sample is taller than wide
  EXPECT_EQ(png.width, expected.width);
  EXPECT_EQ(png.pixels, expected.pixels);
  int sewn = 0;
  // Starting at index 3 and stepping by 4 visits the alpha byte of each RGBA pixel; only fully
  // opaque pixels are counted.
  for (std::size_t i = 3; i < png.pixels.size(); i += 4) sewn += png.pixels[i] == 255;
  EXPECT_GT(sewn, 1000) << "the first stitches lie in the region";
  // pixels[3] is the alpha of the top-left pixel.
  EXPECT_EQ(png.pixels[3], 0) << "the corner is transparent";

  // Seven is too small, 2561 too large and x not a number; other tests in this file accept 48, 64,
  // 128, 256 and 1024.
  for (const char* size : {"7", "2561", "x"}) {
    EXPECT_EQ(RunPreview(folder.path(), std::string("--thumbnail ") + size + " '" + kSample + "'").status, 2) << size;
  }
  test::WriteFile(folder / "broken.pes", {1, 2, 3});
  // A design that cannot be shown gives exit code 1 in thumbnail mode too.
  EXPECT_EQ(RunPreview(folder.path(), "--thumbnail 64 -o b.png broken.pes").status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.png")) << "no empty picture for a design that cannot be shown";
}

TEST(FenwixPreview, ViewsTheDesignAsTheEngineDrawsIt) {
  TempDir folder;
  const std::string heart = std::string(FENWIX_SOURCE_DIR) + "/samples/heart.exp";
  // The region is X0,Y0,X1,Y1 in tenths of a millimetre, the thread width is in millimetres, and
  // --upto limits how many stitches are drawn.
  const CliRun run = RunPreview(folder.path(), "--view 300x200 --region 0,-330,420,-50 --thread-width 0.6 --upto 120 "
                                               "--json -o v.png '" + heart + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["blocks"], nlohmann::json::parse(R"([{"color": "#cd2654", "stitches": 641, "name": "Rose"},
      {"color": "#faa0b4", "stitches": 599, "name": "Blush"}])")) << "names from heart.txt";
  const RgbaImage png = ReadRgbaPng(folder / "v.png");
  // The reference is drawn by the engine itself, from the same file, with each request field set
  // to the value given on the command line.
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

  // The realistic look on a fabric's colour, as the engine draws it.
  ASSERT_EQ(RunPreview(folder.path(), "--view 300x200 --region 0,-330,420,-50 --thread-width 0.6 --look realistic "
                                      "--background '#F0e8d8' -o r.png '" + heart + "'").status, 0);
  // The second run gives no --upto, so the reference draws every stitch.
  request.upto = kAllStitches;
  request.look = ViewLook::kRealistic;
  // The command line's '#F0e8d8' mixes upper and lower case; it must read as f0, e8, d8, fully
  // opaque.
  request.background = RgbaColor{0xf0, 0xe8, 0xd8, 255};
  ASSERT_TRUE(design.DrawView(request, expected));
  EXPECT_EQ(ReadRgbaPng(folder / "r.png").pixels, expected.pixels);

  // Nothing sewn yet: a transparent picture; the whole design by default.
  ASSERT_EQ(RunPreview(folder.path(), "--view 64x64 --upto 0 -o none.png '" + heart + "'").status, 0);
  const RgbaImage none = ReadRgbaPng(folder / "none.png");
  // Every byte zero means every pixel is fully transparent.
  EXPECT_TRUE(std::all_of(none.pixels.begin(), none.pixels.end(), [](std::uint8_t b) { return b == 0; }));
  ASSERT_EQ(RunPreview(folder.path(), "--view 64x64 -o all.png '" + kSample + "'").status, 0);
  RgbaImage thumbnail;
  // Without --region the whole design is drawn. At the width the plain-edged thumbnail has for a
  // height of 64, the view must match that thumbnail pixel for pixel.
  ASSERT_TRUE(PreviewThumbnail(kSample, 64, thumbnail, nullptr, ThumbnailEdge::kPlain).ok);
  ASSERT_EQ(RunPreview(folder.path(), "--view " + std::to_string(thumbnail.width) + "x64 -o small.png '" + kSample + "'")
                .status, 0);
  EXPECT_EQ(ReadRgbaPng(folder / "small.png").pixels, thumbnail.pixels) << "the thumbnail at its size";

  // All of these are usage errors with exit code 2: view sizes of zero, above 4096 or without an
  // x; regions with three numbers, no area or a non-number; a negative --upto; thread widths of 0
  // or 11; the view options without --view; --view together with --thumbnail; an unknown or
  // missing look; and backgrounds other than # followed by six hex digits.
  for (const char* args : {"--view 0x10", "--view 4097x10", "--view 10", "--view 10x10 --region 1,2,3",
                           "--view 10x10 --region 5,5,5,5", "--view 10x10 --region 1,x,3,4",
                           "--view 10x10 --upto -1", "--view 10x10 --thread-width 0", "--view 10x10 --thread-width 11",
                           "--upto 5", "--region 0,0,1,1", "--thread-width 1", "--view 10x10 --thumbnail 64",
                           "--view 10x10 --look shiny", "--view 10x10 --look", "--look realistic",
                           "--view 10x10 --background red", "--view 10x10 --background #12345",
                           "--view 10x10 --background #1234567", "--view 10x10 --background #12345g",
                           "--view 10x10 --background '#+12345'", "--background #000000"}) {
    EXPECT_EQ(RunPreview(folder.path(), std::string(args) + " '" + kSample + "'").status, 2) << args;
  }
  // Handled as in thumbnail mode: exit code 1 and no picture.
  test::WriteFile(folder / "broken.pes", {1, 2, 3});
  EXPECT_EQ(RunPreview(folder.path(), "--view 64x64 -o b.png broken.pes").status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.png"));
}

TEST(FenwixPreview, RegionProblemsSayWhichRuleTheyBreak) {
  TempDir folder;
  struct Case {
    const char* region;
    const char* message;
  };
  // The first two cases break the range, one of them in exponent notation; the last two break the
  // shape, one with X0 above X1 and one with only three numbers.
  const Case cases[] = {
      {"0,0,2000000,10", "--region takes numbers from -1000000 to 1000000 (tenths of a millimetre)"},
      {"-1e9,0,10,10", "--region takes numbers from -1000000 to 1000000 (tenths of a millimetre)"},
      {"10,0,5,10", "--region takes X0,Y0,X1,Y1 with X0 <= X1, Y0 <= Y1, not a point"},
      {"1,2,3", "--region takes X0,Y0,X1,Y1 with X0 <= X1, Y0 <= Y1, not a point"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunPreview(folder.path(), std::string("--view 10x10 --region ") + c.region + " '" + kSample + "'");
    EXPECT_EQ(run.status, 2) << c.region;
    // Only part of standard error is matched, so the message may carry more text around it.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.region << ": " << run.err;
  }
}

// Every problem is one line: the path as given, the reason, the system's
// words where the system has them; never the base name alone, never twice.
TEST(FenwixPreview, ErrorsNameThePathAsGivenAndTheReasonOnce) {
  TempDir folder;
  // Everyone may enter and read the folder, so the unprivileged user can reach the files in it.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);  // "nobody" must get in
  test::WriteFile(folder / "closed.dst", test::ReadFile(kSample));
  // No permissions for anyone; RunPreviewAs is used so that the read really fails even when the
  // tests run as root.
  std::filesystem::permissions(folder / "closed.dst", std::filesystem::perms::none);
  struct Case {
    std::string args;
    std::string line;
  };
  const std::string closed = (folder / "closed.dst").string();
  // A device, a folder, an unreadable file and a missing one; each line names the path exactly as
  // it was given, whether absolute or relative.
  for (const Case& c : {Case{"--no-png /dev/zero", "fenwix-preview: /dev/zero: not a readable file (a device)"},
                        Case{"--no-png " + Quoted(folder.path()),
                             "fenwix-preview: " + folder.path().string() + ": not a readable file (a folder)"},
                        Case{"--no-png " + Quoted(closed),
                             "fenwix-preview: " + closed + ": not a readable file (Permission denied)"},
                        Case{"--no-png ./missing.pes", "fenwix-preview: ./missing.pes: no such file"}}) {
    const CliRun run = RunPreviewAs(folder.path(), c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    // Standard error must be exactly one line, so a repeated or extra line fails the test.
    EXPECT_EQ(ErrorLines(run.err), std::vector<std::string>{c.line}) << c.args;
  }

  // A folder that cannot be written: the file named, the system's reason.
  std::filesystem::create_directory(folder / "readonly");
  // Read and enter for everyone, but no write.
  std::filesystem::permissions(folder / "readonly", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec);
  const CliRun readonly = RunPreviewAs(folder.path(), "-o readonly/out.png " + Quoted(kSample));
  EXPECT_EQ(readonly.status, 1);
  // The message gives the path exactly as passed to -o, relative to the working folder.
  EXPECT_EQ(ErrorLines(readonly.err),
            std::vector<std::string>{"fenwix-preview: cannot write readonly/out.png: Permission denied"});
  // Nothing is left in the read-only folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "readonly")) << "nothing left behind";
}

// A full disk: the old picture stays whole, nothing partial is left, and
// the one line says why; libpng says nothing of its own.
TEST(FenwixPreview, FullDiskKeepsTheOldPictureAndSaysWhy) {
  test::ScratchDisk disk;
  // Where the small file system cannot be mounted, the test is skipped rather than failed.
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs for the full disk needs root";
  const CliRun good = RunPreview(disk.path(), "-o out.png " + Quoted(kSample));
  ASSERT_EQ(good.status, 0) << good.err;
  // Keeps the good picture's bytes to check that later failed writes leave them unchanged.
  const test::Bytes before = test::ReadFile(disk / "out.png");
  disk.Fill();
  // The picture is written two ways, as a sized preview and as a thumbnail; both must fail the
  // same way on the full disk.
  for (const std::string& args : {"--size 1000x1000 -o out.png " + Quoted(kSample),
                                 "--thumbnail 1024 -o out.png " + Quoted(kSample)}) {
    const CliRun full = RunPreview(disk.path(), args);
    EXPECT_EQ(full.status, 1) << args;
    EXPECT_EQ(ErrorLines(full.err),
              std::vector<std::string>{"fenwix-preview: cannot write out.png: No space left on device"})
        << args;
    // No message from libpng may reach standard error.
    EXPECT_EQ(Count(full.err, "libpng"), 0u);
    EXPECT_EQ(test::ReadFile(disk / "out.png"), before) << "the good picture is untouched: " << args;
    // Only the filler file and the old out.png remain, with no temporary or half-written file
    // beside them.
    EXPECT_EQ(FileNames(disk.path()), (std::set<std::string>{"filler", "out.png"})) << "no partial file: " << args;
  }
}

// tumbler makes an empty output file, keeps it open and reads the picture
// back through that descriptor: an empty file is filled where it is.
TEST(FenwixPreview, EmptyOutputFileIsFilledInPlace) {
  TempDir folder;
  test::WriteFile(folder / "made-by-the-host.png", {});
  // Opened before the run and kept open through it.
  const int held = ::open((folder / "made-by-the-host.png").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const CliRun run = RunPreview(folder.path(), "--thumbnail 64 -o made-by-the-host.png " + Quoted(kSample));
  EXPECT_EQ(run.status, 0) << run.err;
  std::string bytes(1 << 16, '\0');
  // Reads from offset 0 of the held descriptor. Had the program replaced the file with a new one
  // under the same name, this descriptor would still point at the old empty file and read 0 bytes.
  const ssize_t n = ::read(held, bytes.data(), bytes.size());
  ::close(held);
  ASSERT_GT(n, 8);
  // These are the eight bytes of the PNG signature.
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << "the picture is in the file the host holds";
  // Opening the file by name shows the same 64-pixel thumbnail.
  EXPECT_EQ(ReadRgbaPng(folder / "made-by-the-host.png").height, 64);
}

TEST(FenwixPreview, VersionAndThumbnailerQuietness) {
  TempDir folder;
  const CliRun version = RunPreview(folder.path(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("fenwix-preview ") + FENWIX_VERSION + "\n");
  // The version must be four numbers joined by dots.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("fenwix-preview [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n")));

  // As the thumbnailer entry calls it: the picture, and nothing on standard
  // output, which would end up in the file manager's log.
  const CliRun thumbnailer = RunPreview(folder.path(), "--thumbnail 128 -o t.png " + Quoted(kSample));
  EXPECT_EQ(thumbnailer.status, 0) << thumbnailer.err;
  // In thumbnail mode with -o, both output streams stay empty.
  EXPECT_EQ(thumbnailer.out, "");
  EXPECT_EQ(thumbnailer.err, "");
  EXPECT_EQ(ReadRgbaPng(folder / "t.png").height, 128);
}

// The manual pages say what the programs do: every option of the usage text
// is described, the format comes from the content first, and the 1024-pixel
// limit of the drawn thumbnails is said.
TEST(FenwixPreview, ManualPagesMatchThePrograms) {
  TempDir folder;
  const std::filesystem::path docs = std::filesystem::path(FENWIX_SOURCE_DIR) / "docs";
  struct Program {
    std::string usage_command;
    std::filesystem::path page;
  };
  for (const Program& p : {Program{"'" FENWIX_PREVIEW_BIN "' --help", docs / "fenwix-preview.1"},
                           Program{"'" FENWIX_CATALOG_BIN "' --help", docs / "fenwix-catalog.1"}}) {
    ASSERT_TRUE(std::filesystem::exists(p.page)) << p.page;
    std::ifstream in(p.page);
    std::string page(std::istreambuf_iterator<char>(in), {});
    // roff writes a dash as "\-".
    std::string plain;
    for (std::size_t i = 0; i < page.size(); ++i) {
      // compare with a length of 2 is also fine at the last character, where fewer than two
      // characters remain.
      if (page.compare(i, 2, "\\-") == 0) {
        plain += '-';
        // Skips the dash, which has already been written.
        ++i;
      } else {
        plain += page[i];
      }
    }
    FILE* pipe = popen(p.usage_command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string usage;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) usage += buffer.data();
    pclose(pipe);
    // An option is two dashes followed by lowercase letters or dashes, at the very start of the
    // text or after a space or '['. Group 2 holds the option itself, so "[--jobs N]" gives
    // "--jobs" and "--no-png" is taken whole.
    const std::regex option("(^|[ \\[])(--[a-z-]+)");
    std::set<std::string> options;
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) options.insert((*it)[2]);
    // Checks that the usage text yields at least four options, so the loop below really has
    // options to look for.
    EXPECT_GE(options.size(), 4u) << usage;
    for (const std::string& o : options) EXPECT_NE(plain.find(o), std::string::npos) << p.page << " lacks " << o;
    EXPECT_NE(plain.find("1024"), std::string::npos) << p.page << ": the drawn thumbnail's limit";
    EXPECT_NE(plain.find("--version"), std::string::npos) << p.page;
  }
  std::ifstream in(docs / "fenwix-preview.1");
  const std::string preview(std::istreambuf_iterator<char>(in), {});
  // This search runs on the raw page, roff escapes included: the content signature must appear and
  // the extension wording must not.
  EXPECT_NE(preview.find("#PES"), std::string::npos) << "the content's signature names the format first";
  EXPECT_EQ(preview.find("chosen by the file name's extension"), std::string::npos);
}

// Every picture in a folder, decoded: file name -> pixels.
std::map<std::string, std::vector<std::uint8_t>> DecodedPictures(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Only .png files are decoded; each keeps just its pixels, keyed by file name.
    if (entry.path().extension() != ".png") continue;
    const RgbaImage image = ReadRgbaPng(entry.path());
    pictures[entry.path().filename().string()] = image.pixels;
  }
  return pictures;
}

TEST(FenwixPreview, JobsPrintAndWriteWhatOneThreadDoes) {
  // Designs of the same name in three folders: the later good one's picture
  // must win, and a later broken one must leave it alone. Many files, so
  // that threads overtake each other.
  TempDir designs;
  for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directories(designs / folder);
  std::filesystem::copy_file(kSample, designs / "a" / "flower.dst");
  std::filesystem::copy_file(std::string(FENWIX_SOURCE_DIR) + "/samples/star.jef", designs / "b" / "flower.jef");
  std::filesystem::copy_file(std::string(FENWIX_SOURCE_DIR) + "/samples/heart.exp", designs / "b" / "heart.exp");
  // c/flower.dst is broken and c/empty.pes has no bytes at all.
  test::WriteFile(designs / "c" / "flower.dst", {1, 2, 3});
  test::WriteFile(designs / "c" / "empty.pes", {});
  std::string args;
  // Six rounds of six arguments, 36 in all, each round in the order: good .dst, good .exp, empty
  // file, good .jef, broken .dst, missing file.
  for (int round = 0; round < 6; ++round) {
    for (const char* design : {"a/flower.dst", "b/heart.exp", "c/empty.pes", "b/flower.jef", "c/flower.dst",
                               "missing.dst"}) {
      args += " '" + (designs / design).string() + "'";
    }
  }
  // Plain output, JSON lines and 48-pixel thumbnails each get a serial run and a parallel run, in
  // separate folders.
  for (const char* mode : {"", "--json ", "--thumbnail 48 "}) {
    TempDir one;
    TempDir many;
    const CliRun serial = RunPreview(one.path(), std::string(mode) + "--jobs 1" + args);
    const CliRun parallel = RunPreview(many.path(), std::string(mode) + "--jobs 3" + args);
    EXPECT_EQ(serial.status, 1) << mode;
    EXPECT_EQ(parallel.status, serial.status) << mode;
    // Standard output and standard error must match the one-thread run exactly, order included.
    EXPECT_EQ(parallel.out, serial.out) << mode;
    EXPECT_EQ(parallel.err, serial.err) << mode;
    const auto pictures = DecodedPictures(many.path());
    EXPECT_EQ(pictures, DecodedPictures(one.path())) << mode;
    // Only flower.png and heart.png exist, because the empty, broken and missing inputs leave no
    // picture.
    EXPECT_EQ(pictures.size(), 2u) << mode;
  }
  // The surviving flower.png is the .jef's, written after the .dst's.
  TempDir folder;
  // In every round b/flower.jef comes after a/flower.dst and before the broken c/flower.dst, so
  // the last good flower is the .jef.
  ASSERT_EQ(RunPreview(folder.path(), "--jobs 2" + args).status, 1);
  Surface expected;
  ASSERT_TRUE(PreviewDesign(designs / "b" / "flower.jef", PreviewParams{}, expected).ok);
  const Surface png = ReadPng(folder / "flower.png");
  // Equal with four iterators also requires both pixel ranges to have the same length.
  EXPECT_TRUE(std::equal(png.Pixels().begin(), png.Pixels().end(), expected.Pixels().begin(),
                         expected.Pixels().end()));
}

TEST(FenwixPreview, ASharedNameIsWrittenOnceWithTheLastPicture) {
  // Three good designs of one name and a broken one after them: the file is
  // written once, with the last good picture, so a name that cannot be
  // written is said once too.
  TempDir designs;
  for (const char* folder : {"a", "b", "c", "d"}) std::filesystem::create_directories(designs / folder);
  std::filesystem::copy_file(kSample, designs / "a" / "flower.dst");
  std::filesystem::copy_file(std::string(FENWIX_SOURCE_DIR) + "/samples/heart.exp", designs / "b" / "flower.exp");
  std::filesystem::copy_file(std::string(FENWIX_SOURCE_DIR) + "/samples/star.jef", designs / "c" / "flower.jef");
  test::WriteFile(designs / "d" / "flower.dst", {1, 2, 3});
  std::string args;
  // In order: three good designs named flower, then a broken one.
  for (const char* design : {"a/flower.dst", "b/flower.exp", "c/flower.jef", "d/flower.dst"}) {
    args += " '" + (designs / design).string() + "'";
  }
  for (const char* jobs : {"--jobs 1", "--jobs 4"}) {
    TempDir folder;
    EXPECT_EQ(RunPreview(folder.path(), jobs + args).status, 1) << jobs;
    Surface expected;
    ASSERT_TRUE(PreviewDesign(designs / "c" / "flower.jef", PreviewParams{}, expected).ok);
    const Surface png = ReadPng(folder / "flower.png");
    EXPECT_TRUE(std::ranges::equal(png.Pixels(), expected.Pixels())) << jobs;

    TempDir blocked;
    // A folder named flower.png makes writing the picture fail.
    std::filesystem::create_directory(blocked / "flower.png");
    const CliRun run = RunPreview(blocked.path(), jobs + args);
    EXPECT_EQ(run.status, 1) << jobs;
    std::size_t said = 0;
    // Counts every occurrence of "cannot write"; exactly one means the shared name was tried only
    // once.
    for (std::size_t at = run.err.find("cannot write"); at != std::string::npos;
         at = run.err.find("cannot write", at + 1)) {
      ++said;
    }
    EXPECT_EQ(said, 1u) << jobs << ": " << run.err;
  }
}

}  // namespace
}  // namespace fenwix
