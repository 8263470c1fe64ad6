/*
 * Tests how AssignThreadColors picks a design's thread colours and how StoreThreadColor writes
 * single slots. Colours can come from a companion colour file, from the design's own colour block
 * or thread codes, or from the default table. Most cases go through Assign, which writes the
 * design and its companions into a temporary folder and starts from a state built on the default
 * table. They pin the order edr, txt, col (emd only), design, defaults. A set error flag leaves
 * the state alone.
 */
#include "colors/threadcolors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;

// A slot still equal to DefaultColorTable() therefore shows that no source wrote it.
ColorState FreshState() { return ColorState::StartingWith(DefaultColorTable()); }

// Copies the characters with no terminator, so a text companion holds exactly the given text.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What slot 1 gets from the four edr bytes 200,0,0,0 in the precedence cases.
constexpr Colorref kEdrRed = MakeColor(200, 0, 0);
// What slot 1 gets from the txt line "Needle 1,g,0,200,0".
constexpr Colorref kTxtGreen = MakeColor(0, 200, 0);
constexpr Colorref kJanomeWhite = MakeColor(240, 240, 240);  // code 2

// A .sew design whose one thread is Janome code 2; the stitches are not read here.
const Bytes kSewDesign = {1, 0, 2, 0};

// An empty optional writes no companion of that kind. An engaged but empty value writes an empty
// file, as in the "empty edr" case.
struct Files {
  std::optional<Bytes> edr;
  std::optional<std::string> txt;
  std::optional<std::string> col;
};

struct Outcome {
  ColorSource source;
  Colorref slot1;
  Colorref background;
};

// Companions share the design's stem, so "a.sew" gets "a.edr", "a.TXT" and "a.Col", and "noext"
// gets "noext.edr". The cases expect the upper- and mixed-case extensions to be found.
Outcome Assign(const std::string& design_name, FormatCode code, const Files& files, bool use_color_files = true,
               const ThreadCodes& codes = {}) {
  TempDir dir;
  const std::filesystem::path design = dir / design_name;
  test::WriteFile(design, kSewDesign);
  const std::string stem = design.stem().string();
  if (files.edr) test::WriteFile(dir / (stem + ".edr"), *files.edr);
  if (files.txt) test::WriteFile(dir / (stem + ".TXT"), TextBytes(*files.txt));
  if (files.col) test::WriteFile(dir / (stem + ".Col"), TextBytes(*files.col));
  ColorState state = FreshState();
  state.use_color_files = use_color_files;
  ErrorFlag error = 0;
  AssignThreadColors(kSewDesign, design, code, state, codes, error);
  // Every case through here expects the flag to stay clear.
  EXPECT_EQ(error, 0);
  return Outcome{state.source, state.colors[0], state.background};
}

TEST(AssignThreadColors, Precedence) {
  // Slot 1 keeps this value when the winning source writes nothing to it.
  const Colorref d1 = DefaultColorTable()[0];
  const Bytes edr_red = {200, 0, 0, 0};
  const std::string txt_green = "Needle 1,g,0,200,0\n";
  // The cases expect neither line to be accepted, so this file counts as absent and the design's
  // colours win.
  const std::string txt_invalid = "Needle 0,g,0,200,0\nnothing\n";
  // The first line is passed over; "x,1,2,3" gives slot 1 the colour 1,2,3.
  const std::string col = "1\nx,1,2,3\n";
  struct Case {
    const char* name;
    const char* design;
    FormatCode code;
    Files files;
    bool use_color_files;
    Outcome expected;
  };
  // The background stays white in every case. An empty edr still decides the source but leaves
  // slot 1 at the default. A .col is read only for emd, and a one-line .col still names kCol while
  // keeping the table.
  const Case cases[] = {
      {"edr wins over txt and the design", "a.sew", FormatCode::kSew, {edr_red, txt_green, std::nullopt}, true,
       {ColorSource::kEdr, kEdrRed, kWhite}},
      {"an empty edr still wins", "a.sew", FormatCode::kSew, {Bytes{}, txt_green, std::nullopt}, true,
       {ColorSource::kEdr, d1, kWhite}},
      {"txt wins over the design", "a.sew", FormatCode::kSew, {std::nullopt, txt_green, std::nullopt}, true,
       {ColorSource::kTxt, kTxtGreen, kWhite}},
      {"a txt of invalid lines does not count", "a.sew", FormatCode::kSew,
       {std::nullopt, txt_invalid, std::nullopt}, true, {ColorSource::kDesign, kJanomeWhite, kWhite}},
      {"the design's own colours", "a.sew", FormatCode::kSew, {}, true, {ColorSource::kDesign, kJanomeWhite, kWhite}},
      {"colour files switched off", "a.sew", FormatCode::kSew, {edr_red, txt_green, std::nullopt}, false,
       {ColorSource::kDesign, kJanomeWhite, kWhite}},
      {"no colour information", "a.dst", FormatCode::kDst, {}, true, {ColorSource::kDefault, d1, kWhite}},
      {"edr beside a dst", "a.dst", FormatCode::kDst, {edr_red, std::nullopt, std::nullopt}, true,
       {ColorSource::kEdr, kEdrRed, kWhite}},
      {"emd with a col", "a.emd", FormatCode::kEmd, {std::nullopt, std::nullopt, col}, true,
       {ColorSource::kCol, MakeColor(1, 2, 3), kWhite}},
      {"emd: edr before col", "a.emd", FormatCode::kEmd, {edr_red, std::nullopt, col}, true,
       {ColorSource::kEdr, kEdrRed, kWhite}},
      {"emd: txt before col", "a.emd", FormatCode::kEmd, {std::nullopt, txt_green, col}, true,
       {ColorSource::kTxt, kTxtGreen, kWhite}},
      {"emd with a one-line col keeps the table", "a.emd", FormatCode::kEmd, {std::nullopt, std::nullopt, "1,2,3,4"},
       true, {ColorSource::kCol, d1, kWhite}},
      {"emd without a col", "a.emd", FormatCode::kEmd, {}, true, {ColorSource::kDefault, d1, kWhite}},
      {"col beside another format is not read", "a.dst", FormatCode::kDst, {std::nullopt, std::nullopt, col}, true,
       {ColorSource::kDefault, d1, kWhite}},
      {"a design name without extension", "noext", FormatCode::kDst, {edr_red, std::nullopt, std::nullopt}, true,
       {ColorSource::kEdr, kEdrRed, kWhite}},
  };
  for (const Case& c : cases) {
    const Outcome got = Assign(c.design, c.code, c.files, c.use_color_files);
    EXPECT_EQ(got.source, c.expected.source) << c.name;
    EXPECT_EQ(got.slot1, c.expected.slot1) << c.name;
    EXPECT_EQ(got.background, c.expected.background) << c.name;
  }
}

// Entry i of edr37 is i,1,2,0, and the expected background 37,1,2 is the 37th entry. In the txt
// line, "$FF" is expected to read as 255.
TEST(AssignThreadColors, EdrBackgroundAndTxtBackground) {
  Bytes edr37;
  for (int i = 1; i <= 37; ++i) edr37.insert(edr37.end(), {static_cast<std::uint8_t>(i), 1, 2, 0});
  EXPECT_EQ(Assign("a.dst", FormatCode::kDst, {edr37, std::nullopt, std::nullopt}).background, MakeColor(37, 1, 2));
  EXPECT_EQ(Assign("a.dst", FormatCode::kDst, {std::nullopt, "Background,x,0,0,$FF\r\n", std::nullopt}).background,
            MakeColor(0, 0, 255));
}

// Converter thread codes are mapped per format to palette colours, some of them to kGrey. The slot
// after the last code must keep its default, so only as many slots as codes are written.
TEST(AssignThreadColors, ThreadCodesOfEachFormat) {
  struct Case {
    FormatCode code;
    ThreadCodes codes;
    std::vector<Colorref> first;
  };
  const Case cases[] = {
      {FormatCode::kPes, {20, 95, 94}, {MakeColor(0, 0, 0), kGrey, MakeColor(255, 170, 255)}},
      {FormatCode::kPec, {20}, {MakeColor(0, 0, 0)}},
      {FormatCode::kPhc, {20}, {MakeColor(0, 0, 0)}},
      {FormatCode::kPcm, {15, 16}, {MakeColor(255, 255, 255), kGrey}},
      {FormatCode::kHus, {28, 29}, {MakeColor(231, 97, 33), kGrey}},
      {FormatCode::kShv, {28}, {MakeColor(231, 97, 33)}},
  };
  for (const Case& c : cases) {
    ColorState state = FreshState();
    ErrorFlag error = 0;
    // No design bytes and a name of no format, so only the format code and thread codes decide.
    AssignThreadColors({}, "a.x", c.code, state, c.codes, error);
    EXPECT_EQ(state.source, ColorSource::kDesign) << static_cast<int>(c.code);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(state.colors[i], c.first[i]);
    EXPECT_EQ(state.colors[c.first.size()], DefaultColorTable()[c.first.size()]);
  }
}

// For a format that takes codes, an empty code list gives kDefault yet leaves the colours and
// background as they were, including changed ones.
TEST(AssignThreadColors, EmptyThreadCodesKeepTheEntryColours) {
  ColorState state = FreshState();
  state.colors[0] = MakeColor(1, 1, 1);
  state.background = MakeColor(2, 2, 2);
  ErrorFlag error = 0;
  AssignThreadColors({}, "a.pes", FormatCode::kPes, state, {}, error);
  EXPECT_EQ(state.source, ColorSource::kDefault);
  EXPECT_EQ(state.colors[0], MakeColor(1, 1, 1));
  EXPECT_EQ(state.background, MakeColor(2, 2, 2));
}

// A format with no colour data ignores its codes and resets both the table and the background, the
// latter to default_background rather than the current one.
TEST(AssignThreadColors, FormatsWithoutColoursTakeTheDefaults) {
  ColorState state = FreshState();
  state.colors[0] = MakeColor(1, 1, 1);
  state.background = MakeColor(2, 2, 2);
  state.default_background = MakeColor(3, 3, 3);
  ErrorFlag error = 0;
  AssignThreadColors({}, "a.dst", FormatCode::kDst, state, {20}, error);
  EXPECT_EQ(state.source, ColorSource::kDefault);
  EXPECT_EQ(state.colors, DefaultColorTable());
  EXPECT_EQ(state.background, MakeColor(3, 3, 3));
}

// With the flag already set, even an edr beside the design is not read: colours, source and flag
// are all unchanged.
TEST(AssignThreadColors, DoesNothingWhenTheFlagIsSet) {
  TempDir dir;
  test::WriteFile(dir / "a.edr", {200, 0, 0, 0});
  ColorState state = FreshState();
  state.source = ColorSource::kTxt;
  ErrorFlag error = 1;
  AssignThreadColors({}, dir / "a.dst", FormatCode::kDst, state, {}, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(state.colors, DefaultColorTable());
  EXPECT_EQ(state.source, ColorSource::kTxt);
}

TEST(AssignThreadColors, DesignColourBlocks) {
  // One small design per format whose colours live in the file.
  struct Case {
    const char* name;
    FormatCode code;
    Bytes design;
    ThreadCodes codes;
    Colorref slot1;
    Colorref background;
  };
  // Slot 1 is expected to take 9,8,7 from the second group of four bytes.
  Bytes pcs = {0x32, 0x03, 0x10, 0x00, 9, 8, 7, 0};
  Bytes jef(120, 0);
  jef[24] = 1;
  jef[116] = 78;
  Bytes stx(40, 0);
  stx[12] = 40;   // palette at 40: entry 0 = 63, 0, 0
  stx[16] = 38;   // code list at 38: one entry, code 0
  // The palette's value 63 is expected to become 255. For stx the background takes the same colour
  // as slot 1.
  stx.insert(stx.end(), {63, 0, 0});
  const Case cases[] = {
      {"pcs", FormatCode::kPcs, pcs, {0}, MakeColor(9, 8, 7), kWhite},
      {"sew", FormatCode::kSew, kSewDesign, {}, kJanomeWhite, kWhite},
      {"jef", FormatCode::kJef, jef, {}, MakeColor(227, 190, 129), kWhite},
      {"stx", FormatCode::kStx, stx, {}, MakeColor(255, 0, 0), MakeColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    ColorState state = FreshState();
    ErrorFlag error = 0;
    AssignThreadColors(c.design, "design.bin", c.code, state, c.codes, error);
    EXPECT_EQ(error, 0) << c.name;
    EXPECT_EQ(state.source, ColorSource::kDesign) << c.name;
    EXPECT_EQ(state.colors[0], c.slot1) << c.name;
    EXPECT_EQ(state.background, c.background) << c.name;
  }
}

// Index 0 writes the background and index n writes colors[n-1]. Index 254 lands in colors[253],
// while 255 and -1 change nothing.
TEST(StoreThreadColor, IndexZeroIsTheBackgroundAndLargeIndicesAreIgnored) {
  ColorState state = FreshState();
  StoreThreadColor(state, 0, MakeColor(1, 2, 3));
  StoreThreadColor(state, 254, MakeColor(4, 5, 6));
  StoreThreadColor(state, 255, MakeColor(7, 8, 9));
  StoreThreadColor(state, -1, MakeColor(7, 8, 9));
  EXPECT_EQ(state.background, MakeColor(1, 2, 3));
  EXPECT_EQ(state.colors[253], MakeColor(4, 5, 6));
  // Comparing the whole table shows that no other slot was touched.
  ThreadColorTable expected = DefaultColorTable();
  expected[253] = MakeColor(4, 5, 6);
  EXPECT_EQ(state.colors, expected);
}

}  // namespace
}  // namespace fenwix
