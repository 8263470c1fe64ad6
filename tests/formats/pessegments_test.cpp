#include "formats/pessegments.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/converters.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Text;
using test::U16le;
using test::U32le;
using Records = std::vector<StitchRecord>;

constexpr std::uint8_t kPes = 12;
const StitchRecord kChange{0xE8, 0, 0};
const StitchRecord kEnd{0xF8, 0, 0};

Bytes F32(float v) { return U32le(std::bit_cast<std::uint32_t>(v)); }
void Put(Bytes& out, std::size_t at, const Bytes& bytes) { std::copy(bytes.begin(), bytes.end(), out.begin() + at); }

struct Segment {
  std::uint16_t type = 0;  // 1: jump
  std::uint16_t color = 0;
  std::vector<std::pair<std::int16_t, std::int16_t>> points;  // as stored: Y downwards
};

struct Object {
  float off_x = 0;
  float off_y = 0;
  std::vector<Segment> segments;
};

Segment Stitches(std::uint16_t color, std::vector<std::pair<std::int16_t, std::int16_t>> points) {
  return Segment{0, color, std::move(points)};
}
Segment Jumps(std::uint16_t color, std::vector<std::pair<std::int16_t, std::int16_t>> points) {
  return Segment{1, color, std::move(points)};
}

// The segments of one object and its colour table: one entry per colour
// block of the object itself, as the format's own software writes it.
Bytes ObjectData(const Object& object) {
  Bytes out;
  Bytes table;
  std::uint16_t blocks = 0;
  for (std::size_t i = 0; i < object.segments.size(); ++i) {
    const Segment& s = object.segments[i];
    if (i > 0) out = Cat({out, {0x03, 0x80}});
    out = Cat({out, U16le(s.type), U16le(s.color), U16le(static_cast<std::uint16_t>(s.points.size()))});
    for (const auto& [x, y] : s.points) {
      out = Cat({out, U16le(static_cast<std::uint16_t>(x)), U16le(static_cast<std::uint16_t>(y))});
    }
    if (i == 0 || s.color != object.segments[i - 1].color) {
      table = Cat({table, U16le(static_cast<std::uint16_t>(i)), U16le(s.color)});
      ++blocks;
    }
  }
  return Cat({out, U16le(blocks), table});
}

// A .pes with "CSewSeg" at offset 100 and the objects behind it; the PEC
// offset at byte 8 (the reader's limit) is the file's end unless given.
Bytes SegmentFile(const std::vector<Object>& objects, std::optional<std::int32_t> limit = std::nullopt) {
  Bytes file = Cat({Text("#PES0001"), U32le(0)});
  file.resize(100, 0);
  Put(file, 66, F32(objects[0].off_x));
  Put(file, 70, F32(objects[0].off_y));
  file = Cat({file, Text("CSewSeg"), ObjectData(objects[0])});
  for (std::size_t i = 1; i < objects.size(); ++i) {
    // Class reference, the next object's header with its translation, class reference.
    Bytes gap(64, 0);
    gap[0] = 0x01;
    gap[1] = 0x80;
    Put(gap, 34, F32(objects[i].off_x));
    Put(gap, 38, F32(objects[i].off_y));
    gap[62] = 0x03;
    gap[63] = 0x80;
    file = Cat({file, gap, ObjectData(objects[i])});
  }
  file = Cat({file, Bytes(4, 0)});
  Put(file, 8, U32le(static_cast<std::uint32_t>(limit.value_or(static_cast<std::int32_t>(file.size())))));
  return file;
}

void Segments(DesignFile& design, WorkFile& output, std::uint8_t,
              WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  ConvertPesSegments(design, output, work, codes, error);
}

test::Conversion Convert(const Bytes& design) { return test::RunConverter(Segments, 0, "d.pes", design); }

TEST(PesSegments, FirstSegmentSkipsItsSecondPoint) {
  // A sets the start, B is passed over: C - A, then D - C.
  const test::Conversion out =
      Convert(SegmentFile({{0, 0, {Stitches(3, {{0, 0}, {100, 100}, {10, 20}, {15, 20}})}}}));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0xC0, 20, 10}, {0xC0, 0, 5}, kEnd}));
  EXPECT_EQ(out.codes, ThreadCodes{3});
}

TEST(PesSegments, JumpSegmentsAreJumpedOver) {
  // After a jump segment the move to the second point of the next stitch
  // segment (F) is a jump on every piece; E and the jump points are skipped.
  const test::Conversion out = Convert(SegmentFile({{0, 0,
                                                     {Stitches(3, {{0, 0}, {0, 0}, {10, 0}}),
                                                      Jumps(3, {{10, 0}, {500, 500}}),
                                                      Stitches(3, {{-300, 0}, {210, 0}, {215, 0}})}}}));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0xC0, 0, 10}, {0xC1, 0, 127}, {0xC1, 0, 73}, {0xC0, 0, 5}, kEnd}));
}

TEST(PesSegments, ColourChangesBetweenSegments) {
  const test::Conversion out = Convert(SegmentFile(
      {{0, 0, {Stitches(0x0003, {{0, 0}, {0, 0}, {10, 0}}), Stitches(0x0105, {{10, 0}, {20, 0}})}}}));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0xC0, 0, 10}, kChange, {0xC0, 0, 10}, kEnd}));
  EXPECT_EQ(out.codes, (ThreadCodes{0x03, 0x05}));
}

TEST(PesSegments, TranslationOfLaterObjectsRoundsHalvesToEven) {
  // The first object ends at (5, 0); the second moves to its second point
  // (0, 0) shifted by its own translation.
  struct Case {
    float off_x;
    float off_y;
    StitchRecord move;
  };
  const Case cases[] = {
      {10.5f, 0, {0xC0, 0, 5}},   // 10 - 5
      {11.5f, 0, {0xC0, 0, 7}},   // 12 - 5
      {-10.5f, 0, {0xE0, 0, 15}}, // -10 - 5
      {5, 2.5f, {0xE0, 2, 0}},    // Y = -0 - 2
      {5, 3.5f, {0xE0, 4, 0}},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(SegmentFile({{0, 0, {Stitches(1, {{0, 0}, {0, 0}, {5, 0}})}},
                                                      {c.off_x, c.off_y, {Stitches(1, {{0, 0}, {0, 0}})}}}));
    ASSERT_EQ(out.error, 0) << c.off_x << " " << c.off_y;
    EXPECT_EQ(out.records, (Records{{0xC0, 0, 5}, c.move, kEnd})) << c.off_x << " " << c.off_y;
  }
}

TEST(PesSegments, FirstTranslationLiesBeforeTheSectionName) {
  // "CSewSeg" at 100: the first object's translation is read at 66 and 70.
  // It moves the first object's points, which shows in the move to the
  // second object.
  const test::Conversion out = Convert(SegmentFile({{100, 50, {Stitches(1, {{0, 0}, {0, 0}, {10, 0}})}},
                                                    {0, 0, {Stitches(1, {{0, 0}, {20, 0}})}}}));
  ASSERT_EQ(out.error, 0);
  // From (110, -50) to (20, 0).
  EXPECT_EQ(out.records, (Records{{0xC0, 0, 10}, {0xA0, 50, 90}, kEnd}));
}

TEST(PesSegments, EveryObjectIsReadPastItsColourTable) {
  // Each later object starts with a colour change into its colour, which
  // its own colour table does not list: the table is skipped by the count
  // it states, so all three objects are read.
  const std::vector<Object> three = {{0, 0, {Stitches(3, {{0, 0}, {0, 0}, {10, 0}})}},
                                     {0, 0, {Stitches(4, {{10, 0}, {20, 0}})}},
                                     {0, 0, {Stitches(5, {{20, 0}, {20, 10}})}}};
  const test::Conversion out = Convert(SegmentFile(three));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records,
            (Records{{0xC0, 0, 10}, kChange, {0xC0, 0, 10}, kChange, {0xE0, 10, 0}, kEnd}));
  EXPECT_EQ(out.codes, (ThreadCodes{3, 4, 5}));

  // A limit (the PEC offset) before the second object ends the design after the first.
  const test::Conversion limited = Convert(SegmentFile(three, 100 + 7 + 28));
  ASSERT_EQ(limited.error, 0);
  EXPECT_EQ(limited.records, (Records{{0xC0, 0, 10}, kEnd}));
  EXPECT_EQ(limited.codes, ThreadCodes{3});
}

TEST(PesSegments, SectionEndingAfterTheFirstObject) {
  const test::Conversion out = Convert(SegmentFile({{0, 0, {Stitches(7, {{0, 0}, {0, 0}, {10, 0}})}}}));
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.records, (Records{{0xC0, 0, 10}, kEnd}));
  EXPECT_EQ(out.codes, ThreadCodes{7});
}

TEST(PesSegments, WithoutSectionNothingRemains) {
  WorkBuffer work;
  const Bytes bytes = Cat({Text("#PES0001CSewSe"), Bytes(200, 0)});
  DesignFile design(bytes);
  WorkFile output = NewWorkFile();
  ErrorFlag written = 0;
  WriteBlock(output, Bytes{1, 2, 3}, written);  // left from before: removed
  ThreadCodes codes{0x42};
  ErrorFlag error = 0;
  ConvertPesSegments(design, output, work, codes, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(codes, ThreadCodes{0x42});
  EXPECT_TRUE(output.Empty());
}

TEST(PesSegments, MalformedSectionsAreRefusedOrCut) {
  const Bytes good = SegmentFile({{0, 0, {Stitches(3, {{0, 0}, {0, 0}, {10, 0}})}}});
  struct Case {
    const char* what;
    Bytes design;
  };
  Bytes huge_count = good;
  Put(huge_count, 107 + 6, U16le(0xFFFF));  // more points than the file holds
  Bytes bad_floats = good;
  Put(bad_floats, 66, U32le(0x7FC00000));  // NaN
  Put(bad_floats, 70, U32le(0x7F800000));  // infinity
  const Case cases[] = {
      {"the name alone", Text("CSewSeg")},
      {"the name at the very end", Cat({Bytes(50, 0), Text("CSewSeg")})},
      {"a count beyond the file", huge_count},
      {"translations that are no numbers", bad_floats},
      {"cut inside the points", Bytes(good.begin(), good.end() - 12)},
  };
  for (const Case& c : cases) {
    const test::Conversion out = Convert(c.design);
    if (out.error == 0) {
      EXPECT_TRUE(out.output_exists) << c.what;
      EXPECT_EQ(out.records.back(), kEnd) << c.what;
    } else {
      EXPECT_FALSE(out.output_exists) << c.what;
    }
  }
}

// A .pes whose PEC block cannot be used is read from its segments.
TEST(PesFallback, UnusablePecBlocksTurnToTheSegments) {
  const std::vector<Object> design = {{0, 0, {Stitches(3, {{0, 0}, {0, 0}, {10, 0}})}}};
  const Records from_segments{{0xC0, 0, 10}, kEnd};
  const Records from_pec{{0xE1, 0, 0}, {0x80, 10, 10}, kEnd};
  auto with_pec_block = [&](std::uint8_t mark) {
    const Bytes segments = SegmentFile(design);
    Bytes block(528, 0x20);
    block[48] = 0;
    block[49] = 0x09;
    std::fill(block.begin() + 512, block.end(), 0);
    block[514] = mark;
    return Cat({segments, block, {0x00, 0x00, 0x0A, 0x76, 0xFF}});
  };
  auto with_offset = [&](std::int32_t offset) {
    Bytes file = SegmentFile(design);
    Put(file, 8, U32le(static_cast<std::uint32_t>(offset)));
    return file;
  };
  const Bytes plain = SegmentFile(design);
  struct Case {
    const char* what;
    Bytes file;
    Records expected;
  };
  const Case cases[] = {
      {"a negative offset", with_offset(-1), from_segments},
      {"an offset at the end", with_offset(static_cast<std::int32_t>(plain.size())), from_segments},
      {"an offset beyond the end", with_offset(0x7FFFFFFF), from_segments},
      {"0D 00 00 at 514", with_pec_block(0x0D), from_segments},
      {"a usable block", with_pec_block(0x00), from_pec},
  };
  for (const Case& c : cases) {
    const test::Conversion out = test::RunConverter(ConvertBrother, kPes, "d.pes", c.file);
    ASSERT_EQ(out.error, 0) << c.what;
    EXPECT_EQ(out.records, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace fenwix
