/*
 * Tests the colour-block readers, which turn palette codes or stored colour tables inside design
 * bytes into a ColorState of thread slots and a background. The builders (Le32, Layout,
 * EntryTable, Stx, Scramble) put synthetic fields at chosen offsets of an otherwise zero byte
 * vector. RunReader wraps those bytes in a DesignFile, runs one reader on a state started from the
 * default colour table, and returns that state along with whether the reader reported colours.
 * Each test then compares chosen slots with the expected colour, kGrey or the default. It also
 * checks that the background stays kWhite, except for .stx, whose palette entry 0 sets it.
 */
#include "colors/colorblocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "colors/vipscramble.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;

// Every test starts from this, so slots a reader leaves alone can be compared with
// DefaultColorTable().
ColorState FreshState() { return ColorState::StartingWith(DefaultColorTable()); }

Bytes Le32(std::int32_t v) {
  // Casting to unsigned first keeps the shifts well defined for negative values: -1 gives FF FF FF
  // FF, which the jef and stx tests use for negative counts and offsets.
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

// Bytes placed at fixed offsets of an otherwise zero file.
Bytes Layout(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> parts) {
  Bytes bytes(size, 0);
  for (const auto& [offset, part] : parts) {
    // A part that runs past `size` grows the file, so Layout(37, {{100, palette}}) ends at 100
    // plus the palette length. Overlapping parts are copied in order, and the later part wins.
    if (bytes.size() < offset + part.size()) bytes.resize(offset + part.size(), 0);
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return bytes;
}

// Runs one colour-block reader on a design of these bytes.
template <typename Reader>
ColorState RunReader(const Bytes& bytes, Reader reader, bool* given = nullptr) {
  DesignFile file(bytes);
  ColorState state = FreshState();
  // The reader's return value says whether it assigned any colours; only tests that care pass
  // `given`.
  const bool any = reader(file, state);
  if (given != nullptr) *given = any;
  return state;
}

// Slots are 1-based here while the table is 0-based, so Default(1) is table entry 0.
Colorref Default(int slot) { return DefaultColorTable()[static_cast<std::size_t>(slot - 1)]; }

// The first slot (1-based) whose colour differs from the default one, or 0.
int SlotsChanged(const ColorState& state) {
  // `last` is overwritten at every differing slot, so the result is the highest such slot, and 0
  // when nothing differs.
  int last = 0;
  for (int slot = 1; slot <= kThreadSlots; ++slot) {
    if (state.colors[slot - 1] != Default(slot)) last = slot;
  }
  return last;
}

// Codes inside a palette's range give its colour, and any code past the end gives kGrey. Pec 95,
// pcm 16 and hus 29 are the first codes out of range.
TEST(AssignPaletteColors, BoundaryCodesOfEachPalette) {
  struct Case {
    const char* name;
    std::span<const Colorref> palette;
    std::uint8_t code;
    Colorref color;
  };
  const Case cases[] = {
      {"pec 0", PecPalette, 0, MakeColor(32, 0, 0)},
      {"pec 20 is black", PecPalette, 20, MakeColor(0, 0, 0)},
      {"pec 94", PecPalette, 94, MakeColor(255, 170, 255)},
      {"pec 95", PecPalette, 95, kGrey},
      {"pec 255", PecPalette, 255, kGrey},
      {"pcm 0", PcmPalette, 0, MakeColor(0, 0, 0)},
      {"pcm 15", PcmPalette, 15, MakeColor(255, 255, 255)},
      {"pcm 16", PcmPalette, 16, kGrey},
      {"hus 0", HusPalette, 0, MakeColor(0, 0, 0)},
      {"hus 28", HusPalette, 28, MakeColor(231, 97, 33)},
      {"hus 29", HusPalette, 29, kGrey},
  };
  for (const Case& c : cases) {
    ColorState state = FreshState();
    // Two equal codes fill slots 1 and 2 only; slot 3 must keep its default.
    EXPECT_TRUE(AssignPaletteColors({c.code, c.code}, c.palette, state)) << c.name;
    EXPECT_EQ(state.colors[0], c.color) << c.name;
    EXPECT_EQ(state.colors[1], c.color) << c.name;
    EXPECT_EQ(state.colors[2], Default(3)) << c.name;
    EXPECT_EQ(state.background, kWhite) << c.name;
  }
}

TEST(AssignPaletteColors, NeverBeyondTheLastSlot) {
  ColorState state = FreshState();
  // With more codes than slots, the last slot still gets code 20 (black in PEC), and the
  // background is not touched.
  EXPECT_TRUE(AssignPaletteColors(ThreadCodes(300, 20), PecPalette, state));
  EXPECT_EQ(state.colors[kThreadSlots - 1], MakeColor(0, 0, 0));
  EXPECT_EQ(state.background, kWhite);

  ColorState empty = FreshState();
  // An empty code list writes nothing and makes the function return false.
  EXPECT_FALSE(AssignPaletteColors({}, PecPalette, empty));
  EXPECT_EQ(empty.colors, DefaultColorTable());
}

TEST(JanomeColor, BoundaryCodes) {
  // Janome codes start at 1: 0, negative codes and anything above 78 all fall back to kGrey.
  EXPECT_EQ(JanomeColor(0), kGrey);
  EXPECT_EQ(JanomeColor(1), MakeColor(0, 0, 0));
  EXPECT_EQ(JanomeColor(78), MakeColor(227, 190, 129));
  EXPECT_EQ(JanomeColor(79), kGrey);
  EXPECT_EQ(JanomeColor(-1), kGrey);
}

// 16 entries (red, green, blue, unused) with entry c = (c, 2c, 3c).
Bytes EntryTable(int entries, int first = 0) {
  Bytes table;
  // Each entry takes four bytes, so entry c starts at byte 4 * (c - first). The 0xEE fourth byte
  // is left out of EntryValue, so a reader that used it would fail the comparison.
  for (int c = first; c < first + entries; ++c) {
    table.insert(table.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(2 * c),
                               static_cast<std::uint8_t>(3 * c), 0xEE});
  }
  return table;
}
Colorref EntryValue(int c) {
  // The casts wrap exactly as in EntryTable, so both helpers agree for any c.
  return MakeColor(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(2 * c), static_cast<std::uint8_t>(3 * c));
}

TEST(StoredColourTables, CodesIndexTheTable) {
  // .pcs: 16 entries at offset 4, codes 0..15; .xxx: 22 entries where the
  // format puts them (here 300), codes 1..22.
  constexpr std::uint64_t kXxxAt = 300;
  // PCS codes index the 16 entries from 0, so 16 and 255 fall outside and give kGrey.
  const ThreadCodes pcs_codes = {0, 15, 16, 255, 7};
  // XXX codes start at 1: 0 and 23 are outside the 22 entries and give kGrey, and 1 picks the
  // first entry.
  const ThreadCodes xxx_codes = {1, 22, 0, 23, 2};
  struct Case {
    const char* name;
    Bytes design;
    std::function<bool(DesignFile&, ColorState&)> reader;
    // The last value in each `first` list checks that the slot after the codes kept its default.
    std::vector<Colorref> first;
  };
  // In the cut pcs case only entry 0 and one byte of entry 1 exist, so code 15 reads an all-zero
  // entry (black), while 16 is still kGrey. In the xxx case the 0x7F bytes right after the 88-byte
  // table show that code 23 gives kGrey even though data follows.
  const Case cases[] = {
      {"pcs", Cat({{0x32, 0x03, 0x10, 0x00}, EntryTable(16), Bytes(100, 0x11)}),
       [&](DesignFile& f, ColorState& s) { return ReadPcsColors(f, pcs_codes, s); },
       {EntryValue(0), EntryValue(15), kGrey, kGrey, EntryValue(7), Default(6)}},
      {"pcs cut inside the table: the missing bytes read as 0", Bytes{0x32, 0x03, 0x10, 0x00, 9, 8, 7, 0, 5},
       [&](DesignFile& f, ColorState& s) { return ReadPcsColors(f, pcs_codes, s); },
       {MakeColor(9, 8, 7), MakeColor(0, 0, 0), kGrey}},
      {"xxx", Layout(kXxxAt, {{kXxxAt, EntryTable(22, 1)}, {kXxxAt + 88, Bytes(40, 0x7F)}}),
       [&](DesignFile& f, ColorState& s) { return ReadXxxColors(f, kXxxAt, xxx_codes, s); },
       {EntryValue(1), EntryValue(22), kGrey, kGrey, EntryValue(2), Default(6)}},
  };
  for (const Case& c : cases) {
    bool given = false;
    const ColorState state = RunReader(c.design, c.reader, &given);
    EXPECT_TRUE(given) << c.name;
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(state.colors[i], c.first[i]) << c.name << " " << i;
    EXPECT_EQ(state.background, kWhite) << c.name;
  }
}

TEST(ReadXxxColors, AnAllZeroTableIsNoTable) {
  struct Case {
    const char* name;
    Bytes design;
    std::uint64_t offset;
  };
  // No table is reported when the 88 bytes at the offset are all zero, lie past the end, or are
  // cut by the end with only zeros left. An offset of 2^40 checks that huge offsets end the same
  // way.
  const Case cases[] = {
      {"zero table", Layout(400, {{100, Bytes(88, 0)}}), 100},
      {"offset past the end", Bytes(200, 0x44), 1000},
      {"offset far past the end", Bytes(200, 0x44), std::uint64_t{1} << 40},
      {"zero table cut by the end", Layout(120, {}), 100},
  };
  for (const Case& c : cases) {
    // `given` starts true so the test sees the reader set it to false.
    bool given = true;
    const ColorState state = RunReader(
        c.design, [&](DesignFile& f, ColorState& s) { return ReadXxxColors(f, c.offset, {1, 2}, s); }, &given);
    EXPECT_FALSE(given) << c.name;
    EXPECT_EQ(state.colors, DefaultColorTable()) << c.name;
  }
}

TEST(JanomeCodeLists, CountsAreBoundedAndCodesUseTheJanomePalette) {
  Bytes list_201;
  // 201 codes of value 1, each a two-byte little-endian entry.
  for (int i = 0; i < 201; ++i) list_201.insert(list_201.end(), {1, 0});
  // A .jef layout with a 32-bit count at offset 24 and 32-bit codes from offset 116.
  auto jef = [](std::int32_t count, std::vector<std::int32_t> codes) {
    Bytes list;
    for (std::int32_t c : codes) list = Cat({list, Le32(c)});
    return Layout(116, {{24, Le32(count)}, {116, list}});
  };
  struct Case {
    const char* name;
    Bytes design;
    bool (*reader)(DesignFile&, ColorState&);
    int slots_changed;
    std::vector<Colorref> first;
  };
  // A .sew file holds a two-byte count at offset 0, of which only the low byte is used, followed
  // by two-byte codes. A count of 201 is capped at 200 slots, and missing codes read as 0, which
  // is kGrey. A .jef count is capped at 254 slots and a negative count sets nothing. Code 257
  // gives the same black as code 1, and -1 gives kGrey. A 20-byte file has no count at offset 24,
  // so it sets nothing.
  const Case cases[] = {
      {"sew: four codes", Cat({{4, 0}, {78, 0, 0, 0, 1, 9, 79, 0}, Bytes(50, 0x20)}), ReadSewColors, 4,
       {MakeColor(227, 190, 129), kGrey, MakeColor(0, 0, 0), kGrey}},
      {"sew: 201 declared, 200 set", Cat({{201, 0}, list_201}), ReadSewColors, 200, {MakeColor(0, 0, 0)}},
      {"sew: only the count's low byte counts", Cat({{2, 1}, {1, 0, 1, 0}, Bytes(600, 1)}), ReadSewColors, 2,
       {MakeColor(0, 0, 0)}},
      {"sew: list cut by the end, missing codes are 0", Bytes{3, 0, 2, 0}, ReadSewColors, 3,
       {MakeColor(240, 240, 240), kGrey, kGrey}},
      {"sew: no colours", Bytes{0, 0, 2, 0}, ReadSewColors, 0, {Default(1)}},
      {"sew: empty file", Bytes{}, ReadSewColors, 0, {Default(1)}},
      {"jef: boundary codes", jef(5, {0, 78, 257, -1, 79}), ReadJefColors, 5,
       {kGrey, MakeColor(227, 190, 129), MakeColor(0, 0, 0), kGrey, kGrey}},
      {"jef: huge count, 254 slots, the missing codes are 0", jef(0x7FFFFFFF, {1}), ReadJefColors, 254,
       {MakeColor(0, 0, 0), kGrey}},
      {"jef: negative count", jef(-5, {1, 1}), ReadJefColors, 0, {Default(1)}},
      {"jef: no count", Bytes(20, 0), ReadJefColors, 0, {Default(1)}},
  };
  for (const Case& c : cases) {
    const ColorState state = RunReader(c.design, c.reader);
    // Readers write kGrey for out-of-range codes, which also differs from the defaults, so
    // SlotsChanged shows how far the reader wrote.
    EXPECT_EQ(SlotsChanged(state), c.slots_changed) << c.name;
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(state.colors[i], c.first[i]) << c.name << " " << i;
    EXPECT_EQ(state.background, kWhite) << c.name;
  }
}

// An .stx file: palette at 100, code list at 200 with `codes` as second bytes.
Bytes Stx(std::uint8_t count_less_one, const Bytes& palette, const Bytes& codes, std::int32_t palette_at = 100,
          std::int32_t list_at = 200) {
  // The palette and list are always placed at 100 and 200, while palette_at and list_at are only
  // the offsets stored at 12 and 16. Other values therefore point the reader somewhere else. The
  // minimum size of 37 keeps the count byte at 36 inside the file.
  Bytes list;
  // Each code is the second byte of a two-byte list entry; the 0x55 first byte is filler the
  // reader must skip.
  for (std::uint8_t c : codes) list.insert(list.end(), {0x55, c});
  return Layout(37, {{12, Le32(palette_at)}, {16, Le32(list_at)}, {36, {count_less_one}}, {100, palette},
                     {200, list}});
}

TEST(ReadStxColors, SixBitPaletteConversionAndBackground) {
  Bytes palette(48, 0);
  // Entry 0 (the background): 63, 32, 1; entry 1: 64, 200, 0; entry 15: 10, 20, 30.
  palette[0] = 63, palette[1] = 32, palette[2] = 1;
  palette[3] = 64, palette[4] = 200, palette[5] = 0;
  palette[45] = 10, palette[46] = 20, palette[47] = 30;
  const ColorState state = RunReader(Stx(3, palette, {1, 15, 16, 0}), ReadStxColors);
  EXPECT_EQ(state.background, MakeColor(255, 130, 4));
  EXPECT_EQ(state.colors[0], MakeColor(64, 200, 0));  // bytes of 64 and more stay
  EXPECT_EQ(state.colors[1], MakeColor(40, 81, 121));  // 10*255/63 = 40.48, 20*255/63 = 80.95, 30*255/63 = 121.4
  EXPECT_EQ(state.colors[2], kGrey);
  EXPECT_EQ(state.colors[3], MakeColor(255, 130, 4));
  EXPECT_EQ(state.colors[4], Default(5));
}

TEST(ReadStxColors, CountOffsetsAndShortFiles) {
  // A count byte of 255 declares 256 threads: 200 are set.
  const ColorState many = RunReader(Stx(255, Bytes(48, 63), Bytes(256, 2)), ReadStxColors);
  // Code 2 with every palette byte at 63 gives white, so all 200 written slots differ from the
  // defaults.
  EXPECT_EQ(SlotsChanged(many), 200);
  EXPECT_EQ(many.colors[199], MakeColor(255, 255, 255));

  // Negative offsets count as 0: the palette and the list are read from the file's start.
  const Bytes at_zero = Layout(48, {{0, {63, 0, 0, 21}}, {12, Le32(-7)}, {16, Le32(-1)}, {36, {1}}});
  const ColorState negative = RunReader(at_zero, ReadStxColors);
  EXPECT_EQ(negative.background, MakeColor(255, 0, 0));
  EXPECT_EQ(negative.colors[0], MakeColor(255, 0, 0));  // code: byte 1 of the file, 0
  EXPECT_EQ(negative.colors[1], kGrey);                  // code: byte 3 of the file, 21

  // A palette cut by the end of the file: the other bytes keep the starting palette.
  const Bytes cut = Layout(37, {{12, Le32(40)}, {16, Le32(1000)}, {36, {1}}, {40, {63, 0, 0}}});
  const ColorState short_palette = RunReader(cut, ReadStxColors);
  EXPECT_EQ(short_palette.background, MakeColor(255, 0, 0));
  EXPECT_EQ(short_palette.stx_palette[3], 0);  // entry 1 of the starting palette: 0, 0, 0
  EXPECT_EQ(short_palette.stx_palette[21], 113);  // entry 7: 28 * 255 / 63 = 113.3
  EXPECT_EQ(short_palette.colors[0], MakeColor(255, 0, 0));  // missing list: code 0
  EXPECT_EQ(short_palette.colors[1], MakeColor(255, 0, 0));
}

TEST(ReadStxColors, EveryPreviewStartsFromTheLoadTimePalette) {
  // One design replaces the whole palette; the next, whose palette lies past
  // its end, still sees the load-time values.
  const ColorState first = RunReader(Stx(0, Bytes(48, 7), {0}), ReadStxColors);
  EXPECT_EQ(first.background, MakeColor(28, 28, 28));
  // An empty palette and both offsets at 5000 mean nothing in this file can be read.
  const ColorState second = RunReader(Stx(0, {}, {2}, 5000, 5000), ReadStxColors);
  EXPECT_EQ(second.background, MakeColor(0, 255, 255));  // load-time entry 0: 0, 63, 63
  EXPECT_EQ(second.colors[0], MakeColor(0, 255, 255));
  // The global table still holds its raw six-bit value after the first design replaced every
  // entry, so the reads changed only the state's copy.
  EXPECT_EQ(StxPalette[1], 63);
}

// The inverse of the unscrambling: what a writer stores. The table covers
// 400 bytes; anything beyond stays as it is.
Bytes Scramble(const Bytes& plain) {
  Bytes out = plain;
  // Each byte is XORed with the table byte at its position and with `running`, the XOR of all
  // earlier plain bytes. Unscrambling removes the table byte and rebuilds `running` from the bytes
  // it recovers.
  std::uint8_t running = 0;
  // The loop stops at the shorter of the data and the table, which is why bytes past 400 pass
  // through unchanged.
  for (std::size_t k = 0; k < std::min(plain.size(), VipScrambleTable.size()); ++k) {
    out[k] = static_cast<std::uint8_t>(plain[k] ^ running ^ VipScrambleTable[k]);
    running ^= plain[k];
  }
  return out;
}

TEST(ReadVipColors, UnscramblesUpToOneHundredColours) {
  Bytes plain;
  for (int i = 1; i <= 101; ++i) {
    plain.insert(plain.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 0});
  }
  // The count byte 101 sits at offset 8 and the scrambled block at 46. The 101 four-byte colours
  // make 404 bytes, but the reader takes no more than 100 colours, so slot 101 keeps its default.
  const Bytes design = Layout(46, {{8, {101}}, {46, Scramble(plain)}});
  const ColorState state = RunReader(design, ReadVipColors);
  EXPECT_EQ(SlotsChanged(state), 100);
  EXPECT_EQ(state.colors[0], MakeColor(1, 254, 7));
  EXPECT_EQ(state.colors[99], MakeColor(100, 155, 7));
  EXPECT_EQ(state.colors[100], Default(101));
  EXPECT_EQ(state.background, kWhite);

  Bytes block = Scramble(plain);
  UnscrambleVipColors(block);  // only the first 400 bytes are touched
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 400, plain.begin()));
  // Byte 400 is outside the table on both sides, so it still holds its plain value, 101.
  EXPECT_EQ(block[400], Scramble(plain)[400]);
}

TEST(ReadVipColors, ShortFilesAndNoColours) {
  bool given = true;
  // A count of 0 sets nothing, and the reader reports no colours.
  const ColorState none = RunReader(Layout(60, {{8, {0}}}), ReadVipColors, &given);
  EXPECT_FALSE(given);
  EXPECT_EQ(none.colors, DefaultColorTable());

  // Two colours declared, the block cut after the first: the rest unscrambles zeros.
  const Bytes plain = {10, 20, 30, 0, 40, 50, 60, 0};
  const Bytes scrambled = Scramble(plain);
  const Bytes design = Layout(46, {{8, {2}}, {46, Bytes(scrambled.begin(), scrambled.begin() + 4)}});
  const ColorState cut = RunReader(design, ReadVipColors);
  EXPECT_EQ(cut.colors[0], MakeColor(10, 20, 30));
  // The running XOR from the first colour carries into the missing zero bytes, so the expected
  // second colour comes from unscrambling four zeros after the present bytes rather than from
  // plain black.
  Bytes expected = Cat({Bytes(scrambled.begin(), scrambled.begin() + 4), Bytes(4, 0)});
  UnscrambleVipColors(expected);
  EXPECT_EQ(cut.colors[1], MakeColor(expected[4], expected[5], expected[6]));
}

}  // namespace
}  // namespace fenwix
