/*
 * Tests ConvertKsm on 3-byte records of X, Y and a control byte, placed after a 512-byte header.
 * The converter carries a jump mode and a sign for each axis from one record to the next. Each
 * case is therefore a short sequence in which later records show the state that earlier control
 * bytes left.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::Repeat;
using test::RunConverter;

constexpr StitchRecord kEnd{0xF8, 0, 0};

// The header is filled with 0x88, which ends a design when read as a control byte, so correct
// output proves the first 512 bytes are skipped.
test::Conversion Convert(const Bytes& records) {
  return RunConverter(ConvertKsm, 0, "a.ksm", Cat({Repeat(0x88, 512), records}));
}

struct TranslateCase {
  const char* what;
  Bytes records;
  std::vector<StitchRecord> expected;
};

TEST(ConvertKsm, TranslatesCommandsSignsAndJumpMode) {
  // A sign turns only when bit 0x40 (X, output 0x20) or bit 0x20 (Y, output 0x40) differs from the
  // previous control byte, and a zero move still gets its sign bits. 0x88 ends the design with its
  // own move and adds no separate end record.
  const TranslateCase cases[] = {
      {"first record: jump mode on, no sign turned", {5, 3, 0x80}, {{0x81, 5, 3}, kEnd}},
      {"0x98 stitches and ends jump mode", {5, 3, 0x98, 2, 2, 0x80}, {{0x80, 5, 3}, {0x80, 2, 2}, kEnd}},
      {"0x99 likewise", {5, 3, 0x99, 2, 2, 0x80}, {{0x80, 5, 3}, {0x80, 2, 2}, kEnd}},
      {"zero stitch gets its sign bits", {5, 3, 0x98, 0, 0, 0x80}, {{0x80, 5, 3}, {0xE0, 0, 0}, kEnd}},
      {"only a change of bit 0x40 turns X", {1, 4, 0x98, 1, 4, 0xC0, 1, 4, 0xC0, 1, 4, 0x80},
       {{0x80, 1, 4}, {0xA0, 1, 4}, {0xA0, 1, 4}, {0x80, 1, 4}, kEnd}},
      {"only a change of bit 0x20 turns Y", {1, 4, 0x98, 1, 4, 0xA0, 1, 4, 0xB8, 1, 4, 0x98},
       {{0x80, 1, 4}, {0xC0, 1, 4}, {0xC0, 1, 4}, {0x80, 1, 4}, kEnd}},
      {"0x87 writes nothing but turns directions", {5, 3, 0x98, 9, 9, 0xE7, 1, 1, 0xE0},
       {{0x80, 5, 3}, {0xE0, 1, 1}, kEnd}},
      {"0x88 ends with its move; nothing after it is read", {5, 3, 0x98, 2, 3, 0x88, 1, 1, 0x80},
       {{0x80, 5, 3}, {0x98, 2, 3}}},
      {"0x88 with signs", {5, 3, 0x98, 0, 0, 0xE8}, {{0x80, 5, 3}, {0xF8, 0, 0}}},
      {"0x93: marker, then a jump with the move", {5, 3, 0x98, 2, 4, 0x93}, {{0x80, 5, 3}, {0xE7, 0, 0}, {0x81, 2, 4}, kEnd}},
      {"needle commands", {5, 3, 0x98, 0, 0, 0x8B, 0, 0, 0x90, 0, 0, 0x9B, 0, 0, 0x9D, 0, 0, 0x9E},
       {{0x80, 5, 3}, {0xE9, 0, 0}, {0xEE, 0, 0}, {0xE8, 0, 0}, {0xEF, 0, 0}, {0xF0, 0, 0}, kEnd}},
      {"unknown commands are jumps", {5, 3, 0x98, 1, 1, 0x89, 1, 1, 0x92, 1, 1, 0x9F, 1, 1, 0x05},
       {{0x80, 5, 3}, {0x81, 1, 1}, {0x81, 1, 1}, {0x81, 1, 1}, {0x81, 1, 1}, kEnd}},
      {"trailing partial record ignored", {5, 3, 0x98, 1}, {{0x80, 5, 3}, kEnd}},
  };
  for (const TranslateCase& c : cases) {
    const auto result = Convert(c.records);
    EXPECT_EQ(result.error, 0) << c.what;
    EXPECT_EQ(result.records, c.expected) << c.what;
  }
}

// Commands marked true switch jump mode on for later plain 0x80 moves; those marked false leave it
// off after the 0x98 stitch before them.
TEST(ConvertKsm, CommandsSetTheJumpModeOfPlainMoves) {
  struct ModeCase {
    std::uint8_t command;
    bool jumps_after;
  };
  // After a stitch command (jump mode off), then `command`, a plain 0x80 move.
  const ModeCase cases[] = {
      {0x8B, true}, {0x8C, true}, {0x8D, true}, {0x8E, true}, {0x8F, true}, {0x90, true},
      {0x93, true}, {0x97, true}, {0x9B, true}, {0x9D, true}, {0x9E, true},
      {0x98, false}, {0x99, false}, {0x80, false}, {0x87, false},
      {0x81, false}, {0x86, false}, {0x89, false}, {0x8A, false}, {0x91, false}, {0x92, false},
      {0x94, false}, {0x96, false}, {0x9A, false}, {0x9C, false}, {0x9F, false}, {0x00, false},
  };
  for (const ModeCase& c : cases) {
    // The 0x98 first turns jump mode off, so the final 0x80 move shows only what c.command left
    // behind.
    const auto result = Convert({5, 3, 0x98, 1, 1, c.command, 2, 2, 0x80});
    ASSERT_EQ(result.error, 0) << std::hex << int{c.command};
    ASSERT_GE(result.records.size(), 3u);
    const StitchRecord move = result.records[result.records.size() - 2];
    EXPECT_EQ(move, (StitchRecord{static_cast<std::uint8_t>(c.jumps_after ? 0x81 : 0x80), 2, 2}))
        << std::hex << int{c.command};
  }
}

TEST(ConvertKsm, RefusesASetFlag) {
  test::ExpectRefusesWithFlagSet(ConvertKsm, 0, "a.ksm", Cat({Repeat(0, 512), {5, 3, 0x98}}));
}

}  // namespace
}  // namespace fenwix
