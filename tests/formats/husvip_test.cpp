/*
 * Tests ConvertHusVip on files assembled in memory. Design lays out the header, the 16-bit colour
 * entries and three literal-encoded streams (attributes, X steps, Y steps). Each test then reads
 * back the stitch records, the thread codes or the error flag. The header test damages one field
 * of SmallDesign at a time, so each case isolates a single refusal rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "formats/converters.h"
#include "formats/decompress.h"
#include "support/block_encoder.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;

// Only the variant number differs between the .hus and .vip cases of the thread-code test, so it
// alone decides whether codes are returned.
constexpr std::uint8_t kHus = 19;
constexpr std::uint8_t kVip = 20;

// dx and dy are signed one-byte steps, stored as their two's complement bytes in the X and Y
// streams.
struct Stitch {
  std::uint8_t attribute;
  std::int8_t dx;
  std::int8_t dy;
};

// Writes the low `width` bytes of value little-endian and never resizes, so out must already hold
// offset + width bytes; -4 at width 4 becomes FC FF FF FF.
void PutLe(Bytes& out, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A design: the 42-byte header, the colour entries, then the three streams
// (each as plain literals).
struct Design {
  std::vector<Stitch> stitches;
  std::vector<std::uint16_t> color_entries;
  // The defaults pair a positive E1 and E2 with a negative E3 and E4, the opposite signs the
  // header check accepts.
  std::int16_t e1 = 500, e2 = 500, e3 = -500, e4 = -500;

  Bytes Build() const {
    Bytes attributes, xs, ys;
    for (const Stitch& s : stitches) {
      attributes.push_back(s.attribute);
      xs.push_back(static_cast<std::uint8_t>(s.dx));
      ys.push_back(static_cast<std::uint8_t>(s.dy));
    }
    Bytes colors;
    for (std::uint16_t e : color_entries) {
      colors.push_back(static_cast<std::uint8_t>(e & 0xFF));
      colors.push_back(static_cast<std::uint8_t>(e >> 8));
    }
    const Bytes a = test::EncodeLiterals(attributes);
    const Bytes x = test::EncodeLiterals(xs);
    const Bytes y = test::EncodeLiterals(ys);
    Bytes header(42, 0);
    header[32] = 'T';
    // The attribute stream follows the header and colour entries directly, and each later offset
    // adds the encoded size before it; with two colour entries the attribute stream starts at 42 +
    // 4 = 46.
    const std::size_t attribute_offset = header.size() + colors.size();
    PutLe(header, 4, static_cast<std::uint32_t>(stitches.size()), 4);
    PutLe(header, 8, static_cast<std::uint32_t>(color_entries.size()), 4);
    PutLe(header, 12, static_cast<std::uint16_t>(e1), 2);
    PutLe(header, 14, static_cast<std::uint16_t>(e2), 2);
    PutLe(header, 16, static_cast<std::uint16_t>(e3), 2);
    PutLe(header, 18, static_cast<std::uint16_t>(e4), 2);
    PutLe(header, 20, static_cast<std::uint32_t>(attribute_offset), 4);
    PutLe(header, 24, static_cast<std::uint32_t>(attribute_offset + a.size()), 4);
    PutLe(header, 28, static_cast<std::uint32_t>(attribute_offset + a.size() + x.size()), 4);
    return test::Cat({header, colors, a, x, y});
  }
};

constexpr StitchRecord kEnd{0x98, 0, 0};

TEST(ConvertHusVip, WritesOneRecordPerStitch) {
  struct Case {
    Stitch stitch;
    StitchRecord record;
  };
  // Each record holds flags, |dy| and |dx|. A step of 0 or less sets 0x40 for Y and 0x20 for X.
  // Attribute 0x80 adds nothing, 0x84 adds 0x08, and any other adds 0x01. For {0x81, -2, 7}, dx -2
  // sets 0x20 and dy 7 sets nothing, giving 0xA1, 7, 2.
  const Case cases[] = {
      {{0x80, 5, -5}, {0xC0, 5, 5}},
      {{0x80, 3, 4}, {0x80, 4, 3}},
      {{0x84, 0, 0}, {0xE8, 0, 0}},
      {{0x81, -2, 7}, {0xA1, 7, 2}},
      {{0x00, 1, 1}, {0x81, 1, 1}},    // any other attribute is a jump
      {{0x88, 1, -1}, {0xC1, 1, 1}},
      {{0x80, -128, 127}, {0xA0, 127, 128}},
      {{0x80, 0, -128}, {0xE0, 128, 0}},  // zero steps carry their sign bit
  };
  Design design;
  std::vector<StitchRecord> expected;
  for (const Case& c : cases) {
    design.stitches.push_back(c.stitch);
    expected.push_back(c.record);
  }
  expected.push_back(kEnd);
  for (std::uint8_t variant : {kHus, kVip}) {
    const test::Conversion result = test::RunConverter(ConvertHusVip, variant, "a.hus", design.Build());
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(result.records, expected);
  }
}

TEST(ConvertHusVip, TheEndAttributeEndsTheDesign) {
  struct Case {
    const char* name;
    Stitch end;
    std::vector<StitchRecord> expected;
  };
  // After 0x90 the 0x80 and 0x84 stitches never reach the output. A nonzero step on the 0x90
  // itself is still written: dx 7, dy -3 gives {0xC0, 3, 7}.
  const Case cases[] = {
      {"a zero step writes nothing more", {0x90, 0, 0}, {{0x80, 20, 10}, kEnd}},
      {"a step is the last stitch", {0x90, 7, -3}, {{0x80, 20, 10}, {0xC0, 3, 7}, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Design design;
    design.stitches = {{0x80, 10, 20}, c.end, {0x80, 50, 50}, {0x84, 0, 0}};
    const test::Conversion result = test::RunConverter(ConvertHusVip, kVip, "a.vip", design.Build());
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(result.records, c.expected);
  }
}

// Two colour entries against four stitches keep the colour count below the stitch count, so this
// header is accepted undamaged.
Design SmallDesign() {
  Design design;
  design.stitches = {{0x80, 10, 10}, {0x84, 0, 0}, {0x80, -5, 20}, {0x90, 0, 0}};
  design.color_entries = {0x0001, 0x0002};
  return design;
}

TEST(ConvertHusVip, AcceptsOnlyPlausibleHeaders) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool accepted;
  };
  const auto set = [](std::size_t offset, std::int32_t value, int width) {
    return [=](Bytes& b) { PutLe(b, offset, static_cast<std::uint32_t>(value), width); };
  };
  // E1 -20 against E3 9980 spans exactly 10000 and passes, while 5001 against -5000 spans 10001
  // and is refused. The colour count must stay below the stitch count of 4. Each stream offset
  // must be nonzero and strictly after the one before, and Y must lie before the end of the file.
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, true},
      {"extents of opposite signs", [&](Bytes& b) { set(12, -20, 2)(b); set(16, 9980, 2)(b); }, true},
      {"one byte short of a header", [](Bytes& b) { b.resize(41); }, false},
      {"stitch count 0", set(4, 0, 4), false},
      {"stitch count negative", set(4, -4, 4), false},
      {"stitch count beyond the bound", set(4, (1 << 22) + 1, 4), false},
      {"colour count equal to the stitch count", set(8, 4, 4), false},
      {"E1 200, E3 300: same sign", [&](Bytes& b) { set(12, 200, 2)(b); set(16, 300, 2)(b); }, false},
      {"E2 and E4 of the same sign", [&](Bytes& b) { set(14, -1, 2)(b); set(18, -1, 2)(b); }, false},
      {"E1 - E3 beyond 10000", [&](Bytes& b) { set(12, 5001, 2)(b); set(16, -5000, 2)(b); }, false},
      {"attribute offset 0", set(20, 0, 4), false},
      {"X offset at the attribute offset", [&](Bytes& b) { set(24, b[20] | (b[21] << 8), 4)(b); }, false},
      {"Y offset at the X offset", [&](Bytes& b) { set(28, b[24] | (b[25] << 8), 4)(b); }, false},
      {"Y offset at the end of the file",
       [&](Bytes& b) { set(28, static_cast<std::int32_t>(b.size()), 4)(b); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = SmallDesign().Build();
    c.damage(bytes);
    const test::Conversion result = test::RunConverter(ConvertHusVip, kHus, "a.hus", bytes);
    EXPECT_EQ(result.error, c.accepted ? 0 : 1);
    EXPECT_EQ(result.output_exists, c.accepted);
  }
}

TEST(ConvertHusVip, HusThreadCodesAreTheLowBytesOfTheColourEntries) {
  struct Case {
    const char* name;
    std::uint8_t variant;
    std::size_t entries;
    ThreadCodes expected;
  };
  ThreadCodes many;
  // Of the 300 entries only 255 codes are kept, each the low byte i % 64 of 0x4000 | (i % 64).
  for (int i = 0; i < 255; ++i) many.push_back(static_cast<std::uint8_t>(i % 64));
  const Case cases[] = {
      {".hus", kHus, 3, {0x05, 0x03, 0x07}},
      {".vip", kVip, 3, {}},
      {"at most 255 codes", kHus, 300, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Design design;
    // One stitch more than colour entries keeps the colour count below the stitch count, as the
    // header check requires.
    design.stitches.assign(c.entries + 1, Stitch{0x80, 1, 1});
    // Entry 0x0103 has a nonzero high byte, so the expected 0x03 shows that only the low byte is
    // kept.
    if (c.entries == 3) {
      design.color_entries = {0x0005, 0x0103, 0x0007};
    } else {
      for (std::size_t i = 0; i < c.entries; ++i) {
        design.color_entries.push_back(static_cast<std::uint16_t>(0x4000 | (i % 64)));
      }
    }
    ThreadCodes codes{0xAA};  // emptied first
    const Bytes bytes = design.Build();
    DesignFile input(bytes);
    WorkFile output = NewWorkFile();
    WorkBuffer work;
    ErrorFlag error = 0;
    // Called directly so the codes start nonempty; .hus replaces the 0xAA and .vip leaves the
    // vector empty.
    ConvertHusVip(input, output, c.variant, work, codes, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(codes, c.expected);
  }
}

TEST(ConvertHusVip, AStreamThatFailsLeavesNoStitchFile) {
  Bytes bytes = SmallDesign().Build();
  // The attribute stream's first block now has symbol count 0.
  const std::size_t attribute_offset = bytes[20] | (bytes[21] << 8);
  bytes[attribute_offset] = 0;
  bytes[attribute_offset + 1] = 0;
  const test::Conversion result = test::RunConverter(ConvertHusVip, kHus, "a.hus", bytes);
  // The colour entries come before the streams, so codes 1 and 2 are set even though decoding then
  // fails.
  EXPECT_EQ(result.error, 1);
  EXPECT_FALSE(result.output_exists);
  EXPECT_EQ(result.codes, (ThreadCodes{1, 2}));  // read before the failure
}

TEST(ConvertHusVip, ReadsStreamsSpreadOverSeveralPages) {
  // Steps of -3..3: each stream takes about 1.1 bytes a stitch, so three
  // input pages, the last one short; the expansions fill three output pages.
  Design design;
  std::uint32_t seed = 7;
  std::vector<StitchRecord> expected;
  for (int i = 0; i < 60000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const auto dx = static_cast<std::int8_t>(static_cast<int>((seed >> 8) % 7) - 3);
    const auto dy = static_cast<std::int8_t>(static_cast<int>((seed >> 16) % 7) - 3);
    design.stitches.push_back({0x80, dx, dy});
    const auto flags = static_cast<std::uint8_t>(0x80 | (dy <= 0 ? 0x40 : 0) | (dx <= 0 ? 0x20 : 0));
    expected.push_back(StitchRecord{flags, static_cast<std::uint8_t>(std::abs(dy)),
                                    static_cast<std::uint8_t>(std::abs(dx))});
  }
  expected.push_back(kEnd);
  const Bytes bytes = design.Build();
  const std::size_t y_offset = bytes[28] | (bytes[29] << 8) | (bytes[30] << 16);
  // More than two pages after the Y offset means the Y stream alone spans three pages, so its
  // reading must cross page ends.
  ASSERT_GT(bytes.size() - y_offset, 2 * kPageSize);
  const test::Conversion result = test::RunConverter(ConvertHusVip, kHus, "a.hus", bytes);
  ASSERT_EQ(result.error, 0);
  EXPECT_EQ(result.records, expected);
}

TEST(ConvertHusVip, DoesNothingForAMissingFileOrASetFlag) {
  // SmallDesign converts without error, so a refusal here comes from the missing file or the set
  // flag and not from the content.
  test::ExpectRefusesWithFlagSet(ConvertHusVip, kHus, "a.hus", SmallDesign().Build());
}

}  // namespace
}  // namespace fenwix
