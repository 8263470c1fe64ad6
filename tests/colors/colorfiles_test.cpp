/*
 * Tests how colours are taken from text lines, .col lists and binary .edr tables, how colour
 * numbers are parsed, and how a companion file beside a design is found. Single lines go straight
 * to ParseColorLine or ParseColLine with a fresh state. File tests write bytes into a TempDir and
 * call ReadColorFile or ReadColFile. The renamed huge file shows that ReadColorFile treats the
 * same bytes as text under .txt and as a binary table under .edr. Checks compare slots and the
 * background with DefaultColorTable() and kWhite to show what was written and what was left.
 */
#include "colors/colorfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;

// Each case starts from the default colours and a kWhite background, so untouched values can be
// checked against them.
ColorState FreshState() { return ColorState::StartingWith(DefaultColorTable()); }

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Little-endian colour values as an ".edr" stores them.
Bytes EdrValues(int count, std::uint8_t fourth_byte = 0) {
  Bytes bytes;
  for (int i = 1; i <= count; ++i) {
    // Value i is stored as i, 0x11, 255 - i and a fourth byte that defaults to 0, so with that
    // default it matches EdrValue(i). The huge-file test shows the reader keeps a nonzero fourth
    // byte in the top of the Colorref.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i), 0x11, static_cast<std::uint8_t>(255 - i), fourth_byte});
  }
  return bytes;
}
Colorref EdrValue(int i) { return MakeColor(static_cast<std::uint8_t>(i), 0x11, static_cast<std::uint8_t>(255 - i)); }

TEST(ParseColorNumber, AcceptsTheDecimalAndHexadecimalForms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Accepted forms are optional leading spaces, an optional sign, and decimal or hex with a $, x
  // or 0x prefix in any case. The value must fit in 32 bits, and hex wraps into the signed range,
  // so $FFFFFFFF is -1 while decimal 2147483648 is rejected. A tab, trailing text, a space after
  // the sign, or a sign after the prefix all reject the text.
  const Case cases[] = {
      {"0", 0},           {"255", 255},       {"  17", 17},        {"-1", -1},
      {"+12", 12},        {"$FF", 255},       {"$ff", 255},        {"xFF", 255},
      {"XfF", 255},       {"0x1f", 31},       {"0X1F", 31},        {"-$10", -16},
      {" 0x00000100", 256}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},  {"007", 7},
      // Invalid: empty, a trailing space, a prefix without digits, stray characters,
      // a space after the sign, more than 32 bits.
      {"", std::nullopt}, {" ", std::nullopt}, {"12 ", std::nullopt},  {"$", std::nullopt},
      {"0x", std::nullopt}, {"x", std::nullopt}, {"-", std::nullopt},  {"1a", std::nullopt},
      {"$G1", std::nullopt}, {"- 1", std::nullopt}, {"\t1", std::nullopt}, {"1.0", std::nullopt},
      {"2147483648", std::nullopt}, {"$100000000", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"0x-1", std::nullopt}, {"1,2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseColorNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseColorLine, AppliesNeedleAndBackgroundLinesOnly) {
  struct Case {
    const char* line;
    bool applied;
    int slot;  // 0: the background
    Colorref color;
  };
  // A needle line must begin with exactly "Needle " followed by a number from 1 to 254. Any line
  // containing "Background" with the full field set goes to the background. Blue takes the rest of
  // the line, so an extra field or a trailing space makes it invalid. Components keep their low
  // byte: 300 becomes 44, -1 becomes 255 and 0x10 becomes 16.
  const Case cases[] = {
      {"Needle 3,Red,255,0,0", true, 3, MakeColor(255, 0, 0)},
      {"Needle 1,,1,2,3", true, 1, MakeColor(1, 2, 3)},
      {"Needle 254,name with spaces,10,20,30", true, 254, MakeColor(10, 20, 30)},
      {"Needle  $0A,x,300,-1,0x10", true, 10, MakeColor(44, 255, 16)},  // components modulo 256
      {"Background,white,0,0,$FF", true, 0, MakeColor(0, 0, 255)},
      {"Some Background line,x,1,2,3", true, 0, MakeColor(1, 2, 3)},
      {"Needle 0,x,1,2,3", false, 0, 0},            // slots are 1..254
      {"Needle 255,x,1,2,3", false, 0, 0},
      {"Needle -1,x,1,2,3", false, 0, 0},
      {"Needle 3,x,1,2,3 ", false, 0, 0},           // trailing space in blue
      {"Needle 3 ,x,1,2,3", false, 0, 0},           // trailing space in the number
      {"Needle 3,x,1,2", false, 0, 0},              // a field missing
      {"Needle 3,x,1,2,3,4", false, 0, 0},          // blue is the rest of the line
      {"Needle 3", false, 0, 0},
      {"needle 3,x,1,2,3", false, 0, 0},            // case matters
      {"Needle3,x,1,2,3", false, 0, 0},
      {"  Needle 3,x,1,2,3", false, 0, 0},          // the first 7 characters are dropped
      {"Background 1,2,3", false, 0, 0},
      {"Thread 3,x,1,2,3", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    ColorState state = FreshState();
    // This copy lets a rejected line be checked to leave both the colours and the background
    // untouched.
    const ColorState before = state;
    EXPECT_EQ(ParseColorLine(c.line, state), c.applied) << c.line;
    if (!c.applied) {
      EXPECT_EQ(state.colors, before.colors) << c.line;
      EXPECT_EQ(state.background, before.background) << c.line;
      continue;
    }
    if (c.slot == 0) {
      EXPECT_EQ(state.background, c.color) << c.line;
      EXPECT_EQ(state.colors, before.colors) << c.line;
    } else {
      EXPECT_EQ(state.colors[c.slot - 1], c.color) << c.line;
      EXPECT_EQ(state.background, before.background) << c.line;
    }
  }
}

TEST(ParseColLine, CountsOnlyValidLines) {
  ColorState state = FreshState();
  // Each valid line writes slot `counter` and then advances it; invalid lines leave it alone, so
  // two valid lines take it from 1 to 3.
  int counter = 1;
  EXPECT_TRUE(ParseColLine("1,10,20,30", state, counter));
  EXPECT_FALSE(ParseColLine("no comma", state, counter));
  EXPECT_FALSE(ParseColLine("x,1,2,3 ", state, counter));
  EXPECT_FALSE(ParseColLine("x,1,2", state, counter));
  // The first field is ignored, and each component may use any accepted number form.
  EXPECT_TRUE(ParseColLine("anything at all,$FF,0x80,x7F", state, counter));
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(state.colors[0], MakeColor(10, 20, 30));
  EXPECT_EQ(state.colors[1], MakeColor(255, 128, 127));
  EXPECT_EQ(state.colors[2], DefaultColorTable()[2]);

  // Beyond slot 254 a line lands nowhere, and never on the background.
  counter = kThreadSlots;
  // At counter 254 the line fills the last slot; the next one still returns true even though it
  // writes nowhere.
  EXPECT_TRUE(ParseColLine("a,1,1,1", state, counter));
  EXPECT_TRUE(ParseColLine("b,2,2,2", state, counter));
  EXPECT_EQ(state.colors[kThreadSlots - 1], MakeColor(1, 1, 1));
  EXPECT_EQ(state.background, kWhite);
}

TEST(ReadColFile, SkipsTheFirstLineAndFillsSlotsInOrder) {
  struct Case {
    const char* text;
    std::vector<Colorref> first_slots;
  };
  const Colorref d1 = DefaultColorTable()[0];
  const Colorref d2 = DefaultColorTable()[1];
  // The first line is always skipped as the count line. LF or CRLF ends a line, an invalid line
  // uses no slot, and with two empty lines first, the third line fills slot 1.
  const Case cases[] = {
      {"2\r\n1,1,2,3\r\n2,4,5,6\r\n", {MakeColor(1, 2, 3), MakeColor(4, 5, 6)}},
      {"2\n1,1,2,3\nbad line\n2,4,5,6", {MakeColor(1, 2, 3), MakeColor(4, 5, 6)}},  // last line without LF
      {"1,9,9,9\n", {d1, d2}},        // a single line is the count line, even when it looks like a colour
      {"1,9,9,9", {d1, d2}},
      {"", {d1, d2}},
      {"\n\n1,7,7,7", {MakeColor(7, 7, 7), d2}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::WriteFile(dir / "a.col", TextBytes(c.text));
    ColorState state = FreshState();
    ReadColFile(dir / "a.col", state);
    for (std::size_t i = 0; i < c.first_slots.size(); ++i) EXPECT_EQ(state.colors[i], c.first_slots[i]) << c.text;
    EXPECT_EQ(state.background, kWhite) << c.text;
  }
}

TEST(ReadColorFile, EdrSizes) {
  struct Case {
    const char* name;
    Bytes bytes;
    int slots_set;
    std::optional<Colorref> background;  // nothing: left as it was
  };
  // Only 37 values (148 bytes) below a full table make the last value the background; 36 or 38
  // values do not. From value 255 on, the bytes set the background and anything after them is
  // ignored. A lone byte past 254 values sets the background's red and leaves green and blue at 0
  // rather than kWhite's.
  const Case cases[] = {
      {"empty", {}, 0, std::nullopt},
      {"25 values (100 bytes)", EdrValues(25), 25, std::nullopt},
      {"37 values (148 bytes): the last is the background", EdrValues(37), 37, EdrValue(37)},
      {"36 values", EdrValues(36), 36, std::nullopt},
      {"38 values", EdrValues(38), 38, std::nullopt},
      {"254 values and a background (1020 bytes)", test::Cat({EdrValues(254), {9, 8, 7, 0}}), 254, MakeColor(9, 8, 7)},
      {"254 values only", EdrValues(254), 254, std::nullopt},
      {"one byte of background", test::Cat({EdrValues(254), {9}}), 254, MakeColor(9, 0, 0)},
      {"longer than a table", test::Cat({EdrValues(254), {9, 8, 7, 0}, test::Repeat(0x55, 5000)}), 254,
       MakeColor(9, 8, 7)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::WriteFile(dir / "a.edr", c.bytes);
    ColorState state = FreshState();
    // Every .edr counts as taken, even an empty one.
    EXPECT_TRUE(ReadColorFile(dir / "a.edr", state)) << c.name;
    for (int slot = 1; slot <= kThreadSlots; ++slot) {
      const Colorref expected = slot <= c.slots_set ? EdrValue(slot) : DefaultColorTable()[slot - 1];
      // ASSERT stops at the first wrong slot, so one bad case does not report up to 254 failures.
      ASSERT_EQ(state.colors[slot - 1], expected) << c.name << ", slot " << slot;
    }
    EXPECT_EQ(state.background, c.background.value_or(kWhite)) << c.name;
  }
}

TEST(ReadColorFile, EdrPartialValueReplacesOnlyItsFirstBytes) {
  TempDir dir;
  test::WriteFile(dir / "a.edr", {1, 2, 3, 0, 0xAA, 0xBB});
  ColorState state = FreshState();
  // Presetting slot 2 shows that a two-byte partial value replaces only red and green and keeps
  // the old blue of 30.
  state.colors[1] = MakeColor(10, 20, 30);
  EXPECT_TRUE(ReadColorFile(dir / "a.edr", state));
  EXPECT_EQ(state.colors[0], MakeColor(1, 2, 3));
  EXPECT_EQ(state.colors[1], MakeColor(0xAA, 0xBB, 30));

  // 37 values and two bytes (150 bytes) still make value 37 the background.
  test::WriteFile(dir / "b.edr", test::Cat({EdrValues(37), {0xAA, 0xBB}}));
  state = FreshState();
  EXPECT_TRUE(ReadColorFile(dir / "b.edr", state));
  EXPECT_EQ(state.background, EdrValue(37));
  // Slot 38 gets the two extra bytes over its default blue, while value 37 still becomes the
  // background.
  EXPECT_EQ(state.colors[37], MakeColor(0xAA, 0xBB, BlueOf(DefaultColorTable()[37])));
}

TEST(ReadColorFile, TextCountsOnlyWhenALineApplies) {
  struct Case {
    const char* text;
    bool taken;
  };
  // A text file counts only if at least one line applies; headers, out-of-range needles, stitch
  // lines and blank lines alone give false.
  const Case cases[] = {
      {"Needle 1,a,1,2,3\n", true},
      {"Needle 1,a,1,2,3", true},                       // last line without LF
      {"Background,b,1,2,3\r\n", true},
      {"header\nNeedle 0,a,1,2,3\nNeedle 255,a,1,2,3\n", false},
      {"-158.6,55.8 color:6124158 command:STITCH\n", false},
      {"", false},
      {"\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::WriteFile(dir / "a.txt", TextBytes(c.text));
    ColorState state = FreshState();
    EXPECT_EQ(ReadColorFile(dir / "a.txt", state), c.taken) << c.text;
  }
}

TEST(ReadColorFile, TextLinesSpanningBlocksAndCarriageReturns) {
  TempDir dir;
  std::string text;
  // The 40 long lines span the reader's blocks, and each one carries a lone CR before green. The
  // expected colours show that this CR does not stop the line from applying. The ".Txt" name also
  // shows that the extension matches in any case.
  for (int n = 1; n <= 40; ++n) {
    text += "Needle " + std::to_string(n) + ",a fairly long thread name number " + std::to_string(n) + "," +
            std::to_string(n) + ",\r" + std::to_string(2 * n) + "," + std::to_string(3 * n) + "\r\n";
  }
  test::WriteFile(dir / "a.Txt", TextBytes(text));
  ColorState state = FreshState();
  ASSERT_TRUE(ReadColorFile(dir / "a.Txt", state));
  for (int n = 1; n <= 40; ++n) {
    EXPECT_EQ(state.colors[n - 1], MakeColor(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(2 * n),
                                            static_cast<std::uint8_t>(3 * n)));
  }
}

TEST(ReadColorFile, ReadsOnlyABoundedHeadOfAHugeTextFile) {
  TempDir dir;
  const std::filesystem::path path = dir / "big.txt";
  {
    // A valid line right at the bound, cut by it, and one after it.
    std::ofstream out(path, std::ios::binary);
    // With the filler and its LF, "Needle 2" starts nine bytes before kMaxColorTextBytes and ends
    // past it, so it is cut. "Needle 3" lies wholly beyond the bound, so neither line may apply.
    const std::string filler(kMaxColorTextBytes - 10, 'z');
    out << filler << "\nNeedle 2,a,1,2,3\nNeedle 3,a,1,2,3\n";
  }
  // A sparse file of 4 GiB beyond it must not be read to its end.
  std::filesystem::resize_file(path, std::uint64_t{4} << 30);
  ColorState state = FreshState();
  // Nothing within the bound applies, so the file is not taken and every colour stays at its
  // default.
  EXPECT_FALSE(ReadColorFile(path, state));
  EXPECT_EQ(state.colors, DefaultColorTable());

  std::filesystem::rename(path, dir / "big.edr");
  ColorState edr_state = FreshState();
  EXPECT_TRUE(ReadColorFile(dir / "big.edr", edr_state));
  // As .edr the same bytes form a table whose first value is four 'z' bytes, and the fourth byte
  // lands in the top eight bits.
  EXPECT_EQ(edr_state.colors[0], MakeColor('z', 'z', 'z') | (Colorref{'z'} << 24));
}

TEST(CompanionPath, ReplacesTheExtensionOfTheFileName) {
  struct Case {
    const char* design;
    const char* companion;
  };
  // Only the extension of the file name is replaced: a dot in a folder name is kept, a name
  // without an extension gets one appended, and ".dst" alone is treated as an extension.
  const Case cases[] = {
      {"rose.dst", "rose.edr"},
      {"dir/rose.DST", "dir/rose.edr"},
      {"dir/rose.v2.dst", "dir/rose.v2.edr"},
      {"dir.v2/rose", "dir.v2/rose.edr"},
      {"rose", "rose.edr"},
      {"dir/.dst", "dir/.edr"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompanionPath(c.design, ".edr").string(), c.companion) << c.design;
}

TEST(FindCompanion, FindsTheExtensionInAnyCase) {
  TempDir dir;
  // An empty folder has no companion.
  EXPECT_FALSE(FindCompanion(dir / "a.dst", ".edr"));

  test::WriteFile(dir / "a.EdR", {});
  ASSERT_TRUE(FindCompanion(dir / "a.dst", ".edr"));
  EXPECT_EQ(FindCompanion(dir / "a.dst", ".edr")->filename(), "a.EdR");
  // Only the extension matches in any case; the rest of the name must match exactly.
  EXPECT_FALSE(FindCompanion(dir / "A.dst", ".edr"));  // the name itself keeps its case
  EXPECT_FALSE(FindCompanion(dir / "a.dst", ".txt"));

  test::WriteFile(dir / "a.EDR", {});
  // With several case variants and no exact name, the earliest in byte order wins: 'D' (0x44)
  // sorts before 'd' (0x64).
  EXPECT_EQ(FindCompanion(dir / "a.dst", ".edr")->filename(), "a.EDR");  // first in byte order
  test::WriteFile(dir / "a.edr", {});
  EXPECT_EQ(FindCompanion(dir / "a.dst", ".edr")->filename(), "a.edr");  // the exact name first

  // A folder or a name that only ends alike is no companion.
  std::filesystem::create_directory(dir / "b.edr");
  EXPECT_FALSE(FindCompanion(dir / "b.dst", ".edr"));
  test::WriteFile(dir / "xb.edr", {});
  test::WriteFile(dir / "b.edrx", {});
  EXPECT_FALSE(FindCompanion(dir / "b.dst", ".edr"));
}

TEST(FindCompanion, RelativeDesignPath) {
  TempDir dir;
  test::WriteFile(dir / "r.TXT", {});
  const std::filesystem::path previous = std::filesystem::current_path();
  // With the working folder set to the temporary one, a bare file name with no parent must be
  // looked up there.
  std::filesystem::current_path(dir.path());
  const std::optional<std::filesystem::path> found = FindCompanion("r.dst", ".txt");
  // The old working folder is restored before asserting, so a failure does not leave the process
  // inside the folder that TempDir removes.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "r.TXT");
}

}  // namespace
}  // namespace fenwix
