// A design beside a colour file, drawn end to end: through the preview, and
// once through the command-line previewer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/png.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::TajimaRecord;

// Three filled squares side by side, one thread each, joined by jumps.
Bytes ThreeSquaresDst() {
  // Ten rows alternate the first argument between +100 and −100, so it returns to its start while
  // the second advances 10 per row, 100 in all.
  Bytes body;
  for (int square = 0; square < 3; ++square) {
    if (square > 0) {
      // Between squares the records add 120 to the first argument and −100 to the second, so each
      // square starts 120 along, level with the previous square's first row.
      body = Cat({body, TajimaRecord(0, 0, 0xC3), TajimaRecord(60, -100, 0x83), TajimaRecord(60, 0, 0x83)});
    }
    for (int row = 0; row < 10; ++row) body = Cat({body, TajimaRecord(row % 2 ? -100 : 100, 10)});
  }
  // A 512-byte block of 0x20 bytes goes before the records, and three fixed end bytes follow them.
  return Cat({Bytes(512, 0x20), body, {0x00, 0x00, 0xF3}});
}

// 37 values: slots 1..3 red, green, blue; value 37 (the background) pale yellow.
Bytes EdrFile() {
  // Entries are 4 bytes each: three colour bytes, then a byte left at zero.
  Bytes edr(4 * 37, 0);
  const std::array<std::array<std::uint8_t, 3>, 3> threads{{{220, 20, 20}, {20, 160, 40}, {30, 60, 220}}};
  for (std::size_t i = 0; i < threads.size(); ++i) std::copy(threads[i].begin(), threads[i].end(), edr.begin() + 4 * i);
  const std::array<std::uint8_t, 3> background{255, 250, 205};
  // The background is entry 36, the 37th, at byte 4×36 = 144.
  std::copy(background.begin(), background.end(), edr.begin() + 4 * 36);
  return edr;
}

// Values are written in decimal and with "$", "0x" and "x" prefixes. The expected purple
// (128,0,128) and teal (0,128,128) show each prefixed 80 read as 128.
std::string TxtFile() {
  return "Thread list\r\n"
         "Needle 1,Orange,255,140,0\r\n"
         "Needle 2,Purple,$80,0,$80\r\n"
         "Needle 3,Teal,0,0x80,x80\r\n"
         "Background,Grey,230,230,230\r\n";
}

struct Drawn {
  PreviewResult result;
  Surface bitmap;
};

// The colour file is only written beside the design under the given name, and the preview has to
// find it there.
Drawn PreviewBeside(const TempDir& dir, const std::string& companion, const Bytes& companion_bytes) {
  test::WriteFile(dir / "squares.dst", ThreeSquaresDst());
  test::WriteFile(dir / companion, companion_bytes);
  Drawn drawn;
  drawn.result = PreviewDesign(dir / "squares.dst", PreviewParams{}, drawn.bitmap);
  return drawn;
}

TEST(ColorFilePreview, DstBesideAColourFile) {
  const std::string text = TxtFile();
  struct Case {
    const char* companion;
    Bytes bytes;
    ColorSource source;
    Colorref background;
    std::vector<Colorref> threads;
    const char* golden;
  };
  // The EDR case uses an upper-case extension and the command-line test a lower-case one. Expected
  // threads follow the files' slot order.
  const Case cases[] = {
      {"squares.EDR", EdrFile(), ColorSource::kEdr, MakeColor(255, 250, 205),
       {MakeColor(220, 20, 20), MakeColor(20, 160, 40), MakeColor(30, 60, 220)}, "dst_with_edr"},
      {"squares.txt", Bytes(text.begin(), text.end()), ColorSource::kTxt, MakeColor(230, 230, 230),
       {MakeColor(255, 140, 0), MakeColor(128, 0, 128), MakeColor(0, 128, 128)}, "dst_with_txt"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the other case's colour file from being found.
    TempDir dir;
    const Drawn drawn = PreviewBeside(dir, c.companion, c.bytes);
    ASSERT_TRUE(drawn.result.ok) << drawn.result.failure;
    EXPECT_EQ(drawn.result.output.color_source, c.source) << c.companion;
    EXPECT_EQ(drawn.result.output.background, c.background) << c.companion;
    EXPECT_EQ(drawn.result.output.info.UsedColors, c.threads) << c.companion;
    // The drawn pixels must match the stored golden picture.
    test::ExpectMatchesGolden(drawn.bitmap, c.golden);
  }
}

// The command-line previewer next to this test's folder in the build tree.
std::filesystem::path CommandLinePreviewer() {
  std::error_code ec;
  // Reading /proc/self/exe ties the lookup to Linux, and any error gives an empty path.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For a test binary at build/tests/x, this resolves to build/apps/fenwix-preview.
  return self.parent_path().parent_path() / "apps" / "fenwix-preview";
}

TEST(ColorFilePreview, ThroughTheCommandLinePreviewer) {
  const std::filesystem::path previewer = CommandLinePreviewer();
  // Without a built previewer the test is skipped, not failed.
  if (previewer.empty() || !std::filesystem::exists(previewer)) GTEST_SKIP() << "fenwix-preview not built";
  TempDir dir;
  test::WriteFile(dir / "squares.dst", ThreeSquaresDst());
  test::WriteFile(dir / "squares.edr", EdrFile());
  const std::filesystem::path png = dir / "out.png";
  const std::string command =
      "'" + previewer.string() + "' --json -o '" + png.string() + "' '" + (dir / "squares.dst").string() + "'";
  // The pclose deleter closes the pipe when pipe goes out of scope or is reset.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe.get()) != nullptr) output += chunk.data();
  // Resetting calls pclose, which waits for the previewer to exit, so the PNG is complete before
  // it is read.
  pipe.reset();
  const nlohmann::json summary = nlohmann::json::parse(output);
  EXPECT_EQ(summary["ok"], true);
  EXPECT_EQ(summary["color_source"], "edr");
  // The hex strings are the EDR colours: 255,250,205 → #fffacd and 220,20,20 → #dc1414.
  EXPECT_EQ(summary["background"], "#fffacd");
  EXPECT_EQ(summary["threads"], (nlohmann::json{"#dc1414", "#14a028", "#1e3cdc"}));
  // The same golden as the in-process EDR case, so both ways of previewing must give identical
  // pixels.
  test::ExpectMatchesGolden(ReadPng(png), "dst_with_edr");
}

}  // namespace
}  // namespace fenwix
