/*
 * Tests the preview entry points for the context menu and for thumbnails, mostly against small
 * designs built in memory from Tajima records and written into temporary folders. PreviewDesign
 * and PreviewDesignBytes draw the menu's bitmap, and PreviewThumbnail and its byte variants draw
 * thumbnails. Each failure case must end with a specific FailureReason and a message, and
 * identification must follow content before extension. Settings text is parsed from strings and
 * files in the encodings Notepad saves, with bad values falling back to defaults or clamped
 * limits. The menu's size and colour lines are checked with worked numbers, and golden images pin
 * the drawn pixels.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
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

// A 512-byte header of spaces, then 30 records that alternate between x +60 and x -60 while each
// adds 8 to y, closed by a three-byte record. The x positions swing between 0 and 60, and y climbs
// 30 × 8 = 240: the 60 by 240 the test below expects.
Bytes SmallDst() {
  Bytes body;
  for (int i = 0; i < 30; ++i) body = Cat({body, TajimaRecord(i % 2 ? -60 : 60, 8)});
  return Cat({Bytes(512, 0x20), body, {0x00, 0x00, 0xF3}});
}

TEST(DefaultColorTable, RepeatsThePaletteInOrder) {
  const ThreadColorTable table = DefaultColorTable();
  // The palette has 36 entries repeated through the table. Index 36 is index 0 again, and 253 = 7
  // × 36 + 1 gives the palette's second colour.
  EXPECT_EQ(table[0], MakeColor(0, 0, 255));
  EXPECT_EQ(table[35], MakeColor(255, 96, 95));
  EXPECT_EQ(table[36], MakeColor(0, 0, 255));   // slot 37 is blue again
  EXPECT_EQ(table[253], MakeColor(0, 128, 0));  // slot 254 is palette colour 2
}

TEST(PreviewDesign, DrawsADesignAndNeverTouchesTheFile) {
  TempDir folder;
  const auto design = folder / "small.dst";
  test::WriteFile(design, SmallDst());
  // The design is made read-only for its owner, so any attempt to write it would fail. The test
  // then checks its bytes and the folder's contents as well.
  std::filesystem::permissions(design, std::filesystem::perms::owner_read);
  Surface bitmap;
  const PreviewResult result = PreviewDesign(design, PreviewParams{}, bitmap);
  ASSERT_TRUE(result.ok) << FailureMessage(result);
  EXPECT_EQ(result.output.format, FormatCode::kDst);
  EXPECT_EQ(result.output.info.Width(), 60);
  EXPECT_EQ(result.output.info.Height(), 240);
  EXPECT_EQ(result.output.info.StitchCount, 31);
  // Two more pixels on each axis than the default 200 by 100 image; the settings test below takes
  // the same 2 off before counting pixels.
  EXPECT_EQ(bitmap.Width(), 202);
  EXPECT_EQ(bitmap.Height(), 102);
  EXPECT_EQ(test::ReadFile(design), SmallDst()) << "the design file is never modified";
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{design}) << "nothing is written beside the design";
}

TEST(PreviewDesign, FormatsWithoutPreviewEndAsFailures) {
  // The stitch-file formats are known but never drawn, also when their bytes
  // would make a stitch file: the user's own file is never treated as a work file.
  for (const char* name : {"a.blk", "a.cnd", "a.zip", "a.edr", "a.txt", "a"}) {
    const test::Preview p = test::PreviewBytes(name, SmallDst());
    EXPECT_FALSE(p.result.ok) << name;
    // Even valid DST bytes under these names, or under no extension at all, end as
    // kUnknownExtension.
    EXPECT_EQ(p.result.reason, FailureReason::kUnknownExtension) << name;
  }
}

TEST(PreviewDesign, WorksWithoutAUsableTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // A temporary folder that does not exist: the menu preview and the thumbnail must both still
  // succeed.
  setenv("TMPDIR", "/nonexistent/fenwix-no-such-folder", 1);
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
  Surface bitmap;
  const PreviewResult result = PreviewDesign(sample, PreviewParams{}, bitmap);
  RgbaImage thumbnail;
  const PreviewResult thumb = PreviewThumbnail(sample, 64, thumbnail);
  // Restores TMPDIR, or unsets it when it was unset, before any expectation, so later tests see
  // the original environment.
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_TRUE(result.ok) << FailureMessage(result);
  EXPECT_TRUE(thumb.ok) << FailureMessage(thumb);
}

TEST(PreviewDesign, MalformedInputFailsCleanly) {
  // A fixed seed makes the noise the same on every run.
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
    // No input may end as an internal failure. The random bytes may happen to decode, so only the
    // other cases must fail.
    EXPECT_NE(p.result.reason, FailureReason::kInternal) << what << ": " << p.result.failure;
    // rfind with position 0 is a starts-with test.
    if (std::string(what).rfind("random", 0) != 0) {
      EXPECT_FALSE(p.result.ok) << what;
    }
  }
}

// A .hus header that passes every check, its three streams at 42, 43 and 44.
Bytes HusHeader(std::int32_t stitch_count) {
  // After the four signature bytes come the stitch count, a 32-bit 1, four 16-bit bounds (100,
  // 100, -100, -100), the three stream offsets and ten zero bytes. That is 4 + 4 + 4 + 8 + 12 + 10
  // = 42 bytes, so the first stream starts right after the header. A count of 0 fails the header
  // check; a count of 3 passes it and leaves the zero streams to the decompressor.
  return Cat({{0x5D, 0xFC, 0xC8, 0x00}, test::U32le(static_cast<std::uint32_t>(stitch_count)), test::U32le(1),
              test::U16le(100), test::U16le(100), test::U16le(static_cast<std::uint16_t>(-100)),
              test::U16le(static_cast<std::uint16_t>(-100)), test::U32le(42), test::U32le(43), test::U32le(44),
              Bytes(10, 0)});
}

TEST(PreviewDesign, SaysWhyADesignCannotBeShown) {
  TempDir folder;
  // A directory with a design extension must be reported as unreadable, not as missing.
  std::filesystem::create_directory(folder / "folder.dst");
  const auto ok = folder / "ok.dst";
  test::WriteFile(ok, SmallDst());
  const auto with_colours = folder / "colours.dst";
  test::WriteFile(with_colours, SmallDst());
  // A colour file beside colours.dst; it stays readable until the root-only part below locks it.
  test::WriteFile(folder / "colours.edr", {200, 0, 0, 0});
  // Far beyond one metre in a few records.
  Bytes far = Bytes(512, 0x20);
  // 200 records of 121 units each along x give 24200 units.
  for (int i = 0; i < 200; ++i) far = Cat({far, TajimaRecord(121, 0)});
  struct Case {
    const char* what;
    std::filesystem::path path;
    FailureReason reason;
  };
  const auto write = [&](const char* name, const Bytes& bytes) {
    test::WriteFile(folder / name, bytes);
    return folder / name;
  };
  const Case cases[] = {
      {"success", ok, FailureReason::kNone},
      {"missing", folder / "missing.dst", FailureReason::kNoSuchFile},
      {"folder", folder / "folder.dst", FailureReason::kUnreadable},
      {"not a design extension", write("notes.txt", SmallDst()), FailureReason::kUnknownExtension},
      {"empty", write("empty.pes", {}), FailureReason::kTooShort},
      {"shorter than the header", write("short.dst", Bytes(100, 0x20)), FailureReason::kTooShort},
      {"a failed header check", write("bad.hus", Cat({HusHeader(0), Bytes(20, 0)})), FailureReason::kWrongFormat},
      {"broken compressed data", write("broken.hus", Cat({HusHeader(3), Bytes(20, 0)})), FailureReason::kDamaged},
      {"beyond one metre", write("far.dst", far), FailureReason::kOutOfRange},
  };
  for (const Case& c : cases) {
    Surface bitmap;
    const PreviewResult result = PreviewDesign(c.path, PreviewParams{}, bitmap);
    EXPECT_EQ(result.reason, c.reason) << c.what << ": " << FailureMessage(result);
    // Exactly the success case is ok, and the message is empty exactly when the result is ok.
    EXPECT_EQ(result.ok, c.reason == FailureReason::kNone) << c.what;
    EXPECT_EQ(FailureMessage(result).empty(), result.ok) << c.what;
  }
  Surface bitmap;
  const PreviewResult broken = PreviewDesign(folder / "broken.hus", PreviewParams{}, bitmap);
  // The damaged case's message keeps the decompressor's own text after its prefix.
  EXPECT_NE(FailureMessage(broken).find("damaged data: "), std::string::npos) << "the decompressor's reason is kept";

  // Files nobody may read: the design, or its colour file (root reads anything).
  if (getuid() != 0) {
    const auto locked = folder / "locked.dst";
    test::WriteFile(locked, SmallDst());
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(PreviewDesign(locked, PreviewParams{}, bitmap).reason, FailureReason::kUnreadable);
    std::filesystem::permissions(folder / "colours.edr", std::filesystem::perms::none);
    // The design itself is readable; only its colour file is locked, and that alone fails the
    // preview.
    EXPECT_EQ(PreviewDesign(with_colours, PreviewParams{}, bitmap).reason, FailureReason::kColorFile);
  }
}

TEST(PreviewDesign, RefusesFilesLargerThanAnyDesign) {
  TempDir folder;
  const auto huge = folder / "huge.dst";
  test::WriteFile(huge, {1});
  // One byte over the limit; both the file and the bytes entry points must refuse it as too large.
  std::filesystem::resize_file(huge, kMaxDesignBytes + 1);  // sparse: costs no disk
  Surface bitmap;
  EXPECT_EQ(PreviewDesign(huge, PreviewParams{}, bitmap).reason, FailureReason::kTooLarge);
  const std::vector<std::uint8_t> too_many(static_cast<std::size_t>(kMaxDesignBytes) + 1, 0);
  EXPECT_EQ(PreviewDesignBytes(too_many, "x.dst", PreviewParams{}, bitmap).reason, FailureReason::kTooLarge);
}

TEST(PreviewDesignBytes, TheContentNamesTheFormatWhereItCan) {
  const Bytes dst = test::ReadFile(std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst");
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
    FormatCode format;  // kNone: fails
  };
  // DST has no signature, so without a design extension no format is found.
  const Case cases[] = {
      {"extension alone", "a.dst", dst, FormatCode::kDst},
      {"no name, no signature", "", dst, FormatCode::kNone},
      {"no extension, no signature", "design", dst, FormatCode::kNone},
  };
  for (const Case& c : cases) {
    Surface bitmap;
    const PreviewResult r = PreviewDesignBytes(c.bytes, c.name, PreviewParams{}, bitmap);
    EXPECT_EQ(r.ok, c.format != FormatCode::kNone) << c.what;
    if (r.ok) {
      EXPECT_EQ(r.output.format, c.format) << c.what;
    }
  }
  // Signatures decide over the extension.
  const std::pair<Bytes, FormatCode> signatures[] = {
      {Cat({test::Text("#PES0001"), Bytes(8, 0)}), FormatCode::kPes},
      {Cat({test::Text("#PEC0001"), Bytes(8, 0)}), FormatCode::kPec},
      {Cat({test::Text("#PHC0001"), Bytes(8, 0)}), FormatCode::kPhc},
      {HusHeader(1), FormatCode::kHus},
      {Cat({{0x5D, 0xFC, 0x90, 0x01}, Bytes(8, 0)}), FormatCode::kVip},
      {Cat({{0x5B, 0xAF, 0xC8, 0x00}, Bytes(8, 0)}), FormatCode::kHus},
      {Cat({test::Text("JEMD"), Bytes(8, 0)}), FormatCode::kEmd},
      {dst, FormatCode::kNone},
  };
  for (const auto& [bytes, format] : signatures) {
    // FormatFromContent gives no value for a DST and the matching format for each signature.
    EXPECT_EQ(FormatFromContent(bytes), format == FormatCode::kNone ? std::nullopt : std::optional(format));
    // With a .pec name, a signature decides over the extension. Only the DST, which has no
    // signature, falls back to the extension's kPec.
    EXPECT_EQ(IdentifyDesign(bytes, "x.pec"), format == FormatCode::kNone ? FormatCode::kPec : format);
    // An empty name leaves the content alone to decide: kNone for the DST.
    EXPECT_EQ(IdentifyDesign(bytes, ""), format);
  }
}

TEST(PreviewThumbnailFileBytes, BytesReadByTheCallerGetTheColourFilesBesideTheirFile) {
  // heart.exp has heart.txt beside it: the file's own thumbnail takes its colours.
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "heart.exp";
  const Bytes bytes = test::ReadFile(sample);
  RgbaImage from_file;
  const PreviewResult file = PreviewThumbnail(sample, 128, from_file);
  ASSERT_TRUE(file.ok) << FailureMessage(file);
  ASSERT_EQ(file.output.color_source, ColorSource::kTxt);

  RgbaImage from_bytes;
  // The bytes come from the caller, but the path lets the colour file beside it be found. The
  // picture must equal the one drawn from the file.
  const PreviewResult read = PreviewThumbnailFileBytes(bytes, sample, 128, from_bytes);
  ASSERT_TRUE(read.ok) << FailureMessage(read);
  EXPECT_EQ(read.output.color_source, ColorSource::kTxt);
  EXPECT_EQ(from_bytes.width, from_file.width);
  EXPECT_EQ(from_bytes.height, from_file.height);
  EXPECT_EQ(from_bytes.pixels, from_file.pixels);

  // Bytes alone know no folder: no colour file.
  RgbaImage anonymous;
  // Only a file name goes with the bytes, so the colours cannot come from the .txt file.
  EXPECT_NE(PreviewThumbnailBytes(bytes, sample.filename(), 128, anonymous).output.color_source, ColorSource::kTxt);

  const std::vector<std::uint8_t> too_many(static_cast<std::size_t>(kMaxDesignBytes) + 1, 0);
  RgbaImage untouched;
  EXPECT_EQ(PreviewThumbnailFileBytes(too_many, sample, 128, untouched).reason, FailureReason::kTooLarge);
  EXPECT_EQ(PreviewThumbnailFileBytes(Bytes{1, 2, 3}, sample.parent_path() / "flower.dst", 128, untouched).reason,
            FailureReason::kTooShort);
  // Both refused calls leave the output image untouched.
  EXPECT_EQ(untouched.width, 0);
}

TEST(PreviewGolden, SampleAtDefaultAndOtherSettings) {
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
  struct Case {
    const char* golden;
    const char* settings;
  };
  // Calibrations of 30 and 45 against the default 60 mean twice the scale or more, and the 160 by
  // 120 image forces the reduction.
  const Case cases[] = {
      {"flower_default", ""},
      // Half the millimetres per 200 pixels: twice the scale, reduced to fit.
      {"flower_calibrated", "[FENWIXForm]\nCALIB_WIDTH=30\nCALIB_HEIGHT=45\nCONTEXTMENU_IMAGEWIDTH=160\n"
                            "CONTEXTMENU_IMAGEHEIGHT=120\n"},
  };
  for (const Case& c : cases) {
    Surface bitmap;
    // An empty settings text parses to the defaults.
    const PreviewResult r = PreviewDesign(sample, PreviewParams::From(ParsePreviewSettings(c.settings)), bitmap);
    ASSERT_TRUE(r.ok) << c.golden;
    test::ExpectMatchesGolden(bitmap, c.golden);
  }
}

TEST(PreviewThumbnail, FitsTheSmallestSquaresAndBlankPicturesCanBeRefused) {
  const Bytes dst = SmallDst();
  for (int size = 1; size <= 8; ++size) {
    RgbaImage thumbnail;
    const PreviewResult r = PreviewThumbnailBytes(dst, "small.dst", size, thumbnail);
    ASSERT_TRUE(r.ok) << size << ": " << FailureMessage(r);
    // Even at sizes 1 to 8 the longer side must equal the requested size.
    EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), size);
  }
  // Every stitch follows a jump: read well, but not one pixel is sewn.
  Bytes jumps(512, 0x20);
  // Each pair of records is a flagged record followed by an ordinary one, giving ten such pairs
  // before the closing record.
  for (int i = 0; i < 10; ++i) jumps = Cat({jumps, TajimaRecord(40, 0, 0x83), TajimaRecord(40, 0)});
  jumps = Cat({jumps, {0x00, 0x00, 0xF3}});
  RgbaImage thumbnail;
  PreviewResult r = PreviewThumbnailBytes(jumps, "jumps.dst", 256, thumbnail);
  ASSERT_TRUE(r.ok) << FailureMessage(r);
  // RefuseBlankThumbnail turns the successful but empty result into kNothingSewn and clears the
  // pixels.
  RefuseBlankThumbnail(r, thumbnail);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, FailureReason::kNothingSewn);
  EXPECT_TRUE(thumbnail.pixels.empty());
  // A picture with something sewn stays.
  r = PreviewThumbnailBytes(SmallDst(), "small.dst", 64, thumbnail);
  // A thumbnail with sewn pixels passes through RefuseBlankThumbnail unchanged.
  RefuseBlankThumbnail(r, thumbnail);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(thumbnail.pixels.empty());
}

TEST(PreviewGolden, Thumbnails) {
  // The sample at a size drawn one to one and at one drawn larger and reduced.
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
  for (const auto& [size, golden] : {std::pair{96, "flower_thumbnail_96"}, std::pair{300, "flower_thumbnail_300"}}) {
    RgbaImage thumbnail;
    const PreviewResult r = PreviewThumbnail(sample, size, thumbnail);
    ASSERT_TRUE(r.ok) << FailureMessage(r);
    test::ExpectMatchesGoldenRgba(thumbnail, golden);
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
  // The refused 0 falls back to 60, so the scale is the default width 200 over 60, about 3.33.
  EXPECT_DOUBLE_EQ(ParsePreviewSettings("[FENWIXForm]\nCALIB_WIDTH=0").ScaleX(), 200.0 / 60);

  EXPECT_EQ(ReadPreviewSettings("/nonexistent/FENWIX.INI").image_width, 200);

  // Read from a file: what lies beyond its first megabyte is not read.
  TempDir folder;
  const std::string head = "[FENWIXForm]\r\nCONTEXTMENU_IMAGEWIDTH=321\r\n";
  // The head plus the semicolons fill 1048576 − 10 = 1048566 bytes, and the line break ends at
  // 1048568. Only "UNITS_MM" then fits within the first mebibyte, so UNITS_MMS=0 is cut off and
  // millimetres stay on.
  std::string text = head + std::string((1 << 20) - head.size() - 10, ';') + "\r\nUNITS_MMS=0\r\n";
  test::WriteFile(folder / "FENWIX.INI", test::Bytes(text.begin(), text.end()));
  const PreviewSettings from_file = ReadPreviewSettings(folder / "FENWIX.INI");
  EXPECT_EQ(from_file.image_width, 321);
  EXPECT_TRUE(from_file.units_mms);
}

// Notepad's encodings: "Unicode" (UTF-16 little endian with its mark),
// "Unicode big endian", "UTF-8 with BOM" and plain UTF-8 or ANSI.
std::string Encoded(const std::string& ascii, const std::string& encoding) {
  // With its mark, UTF-8 is the ASCII text behind three mark bytes. Every other encoding except
  // ansi becomes UTF-16: a mark, then each character widened by a zero byte, after it for little
  // endian and before it for big endian.
  if (encoding == "utf-8 with mark") return "\xEF\xBB\xBF" + ascii;
  if (encoding == "ansi") return ascii;
  const bool big = encoding == "utf-16be";
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) out += big ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

TEST(PreviewSettings, ReadInEveryEncodingNotepadSaves) {
  const std::string ini = "; Fenwix\r\n[FENWIXForm]\r\nCALIB_WIDTH=45\r\nCONTEXTMENU_IMAGEWIDTH=150\r\nUNITS_MMS=0\r\n";
  TempDir folder;
  for (const char* encoding : {"ansi", "utf-8 with mark", "utf-16le", "utf-16be"}) {
    const std::string bytes = Encoded(ini, encoding);
    // Each encoding is read twice: parsed from the string, and read back from a file written from
    // the same bytes.
    for (const PreviewSettings& s : {ParsePreviewSettings(bytes), [&] {
                                       test::WriteFile(folder / "FENWIX.INI", test::Bytes(bytes.begin(), bytes.end()));
                                       return ReadPreviewSettings(folder / "FENWIX.INI");
                                     }()}) {
      EXPECT_EQ(s.calib_width, 45) << encoding;
      EXPECT_EQ(s.image_width, 150) << encoding;
      EXPECT_FALSE(s.units_mms) << encoding;
    }
    // A file in any of these encodings loads with no problem reported.
    EXPECT_EQ(LoadPreviewSettings(folder / "FENWIX.INI").problem, "") << encoding;
  }
  // A comment in another script does not disturb the entries after it; an
  // odd last byte and a lone surrogate are no reason to give up.
  EXPECT_EQ(ParsePreviewSettings(Encoded("[FENWIXForm]\r\n", "utf-16le") + std::string("\x3D\xD8\r\0\n\0", 6) +
                                 Encoded("CALIB_HEIGHT=50\r\n", "utf-16le").substr(2) + "\x01")
                .calib_height,
            50);
}

TEST(PreviewSettings, SaysWhyAFileCannotBeUsedAtAll) {
  TempDir folder;
  const auto write = [&](const char* name, const std::string& text) {
    test::WriteFile(folder / name, test::Bytes(text.begin(), text.end()));
    return folder / name;
  };
  struct Case {
    std::filesystem::path path;
    const char* problem;
  };
  const Case cases[] = {
      {folder / "missing.ini", "no such file"},
      {folder.path(), "not a file"},
      // UTF-16 without its mark: nothing in it can be read as settings.
      {write("nomark.ini", Encoded("[FENWIXForm]\r\nUNITS_MMS=0\r\n", "utf-16le").substr(2)),
       "not a text file (ANSI, UTF-8, or UTF-16 with its byte-order mark)"},
      {write("other.ini", "[Other]\r\nUNITS_MMS=0\r\n"), "no section [FENWIXForm]"},
  };
  for (const Case& c : cases) {
    const SettingsFile file = LoadPreviewSettings(c.path);
    EXPECT_EQ(file.problem, c.problem) << c.path;
    // Whatever the problem, the settings keep their defaults, such as millimetres.
    EXPECT_TRUE(file.settings.units_mms) << c.path;
  }
}

TEST(PreviewSettings, NoSettingMakesAGoodDesignFail) {
  // Each of these once gave a valid design "cannot be displayed" or a picture
  // of tens of megabytes.
  struct Case {
    const char* ini;
    int width, height;
  };
  const Case cases[] = {
      {"CONTEXTMENU_IMAGEWIDTH=20000", 4096, 100},
      {"CONTEXTMENU_IMAGEWIDTH=4000\nCONTEXTMENU_IMAGEHEIGHT=4000", 1024, 1024},
      {"CONTEXTMENU_IMAGEWIDTH=-5", 200, 100},
      {"CONTEXTMENU_IMAGEHEIGHT=0", 200, 100},
      {"CALIB_WIDTH=-60\nCALIB_HEIGHT=-1", 200, 100},
      {"CALIB_WIDTH=1\nCALIB_HEIGHT=1", 200, 100},
  };
  const std::filesystem::path sample = std::filesystem::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
  for (const Case& c : cases) {
    const PreviewSettings settings = ParsePreviewSettings(std::string("[FENWIXForm]\n") + c.ini);
    EXPECT_EQ(settings.image_width, c.width) << c.ini;
    EXPECT_EQ(settings.image_height, c.height) << c.ini;
    EXPECT_GT(settings.calib_width, 0) << c.ini;
    Surface bitmap;
    const PreviewResult result = PreviewDesign(sample, PreviewParams::From(settings), bitmap);
    EXPECT_TRUE(result.ok) << c.ini << ": " << FailureMessage(result);
    // The 2 extra pixels per axis are taken off first. The product is widened to 64 bits so that a
    // large bitmap cannot overflow int before the comparison.
    EXPECT_LE(static_cast<std::uint64_t>(bitmap.Width() - 2) * (bitmap.Height() - 2), kMaxPreviewPixels) << c.ini;
  }
}

TEST(MenuText, SizesAndLines) {
  // Sizes are in tenths of a millimetre: 1234 is 123.4 mm. In inches it is 1234 / 254 ≈ 4.858,
  // shown as 4.86; 567 / 254 ≈ 2.232 is shown as 2.23.
  EXPECT_EQ(FormatDesignSize(false, true, 1234), "123.4");
  EXPECT_EQ(FormatDesignSize(true, true, 1234), "123.4 mm");
  EXPECT_EQ(FormatDesignSize(false, false, 1234), "4.86");
  EXPECT_EQ(FormatDesignSize(true, false, 567), "2.23 inches");
  EXPECT_EQ(FormatDesignSize(true, true, 0), "0.0 mm");
  EXPECT_EQ(FormatDesignSize(false, false, 0), "0.00");
  DesignInfo info;
  // The width is 634 − (−600) = 1234 and the height is 567 − 0 = 567, the figures the size line
  // shows.
  info.MinX = -600;
  info.MaxX = 634;
  info.MinY = 0;
  info.MaxY = 567;
  info.StitchCount = 950;
  info.ThreadChanges = 7;
  info.DistinctColors = 5;
  EXPECT_EQ(SizeLine(info, true), "123.4x56.7 mm, 950 stitches");
  EXPECT_EQ(SizeLine(info, false), "4.86x2.23 inches, 950 stitches");
  // The colour line reads ThreadChanges and DistinctColors.
  EXPECT_EQ(ColorLine(info), "7 thread changes, 5 colors");
  EXPECT_EQ(DisplayFileName("/a/b/rose.pes"), "rose.pes");
  // Both slash and backslash separate folders, so a Windows path also gives the bare file name.
  EXPECT_EQ(DisplayFileName("C:\\x\\y\\rose.pes"), "rose.pes");
}

}  // namespace
}  // namespace fenwix
