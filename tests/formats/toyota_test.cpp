/*
 * Checks how ConvertToyota translates each input command into output stitch records. Every case
 * runs after kMove, a plain stitch that gives the design an extent so the converter accepts it.
 * The expected list is that move's record followed by the case's own records. A last test checks
 * that the converter refuses to run when the error flag is already set.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::Bytes;
using test::Cat;
using test::RunConverter;

// The converter appends this when the input stops without an end command of its own. An end that
// carries a move comes out as 0x98 with that move instead.
constexpr StitchRecord kEnd{0xF8, 0, 0};
// A stitch that gives every design a size, so the stitch file is accepted.
const Bytes kMove = {0x80, 5, 3};
constexpr StitchRecord kMoveRecord{0x80, 5, 3};

struct TranslateCase {
  const char* what;
  Bytes records;  // after the leading move
  std::vector<StitchRecord> expected;  // after the leading move's record
};

TEST(ConvertToyota, TranslatesTheCommandTable) {
  const TranslateCase cases[] = {
      {"stitch with dY negative", {0xC0, 5, 3}, {{0xC0, 5, 3}, kEnd}},
      {"stitch with dX negative", {0xA0, 5, 3}, {{0xA0, 5, 3}, kEnd}},
      {"zero stitch gets its sign bits", {0x80, 0, 0}, {{0xE0, 0, 0}, kEnd}},
      {"colour change", {0x85, 0, 0}, {{0xE8, 0, 0}, kEnd}},
      {"colour change keeps its move", {0xC5, 1, 2}, {{0xC8, 1, 2}, kEnd}},
      {"jump", {0x90, 10, 10}, {{0x81, 10, 10}, kEnd}},
      {"jump with signs", {0xF0, 10, 10}, {{0xE1, 10, 10}, kEnd}},
      {"marker", {0x81, 0, 0}, {{0xE7, 0, 0}, kEnd}},
      {"marker with a move", {0xA1, 2, 3}, {{0xA7, 2, 3}, kEnd}},
      {"end keeps magnitudes, not signs", {0xE7, 2, 3, 0x80, 9, 9}, {{0x98, 2, 3}}},
      {"end without a move", {0x87, 0, 0, 0x80, 9, 9}, {kEnd}},
      {"unknown commands write nothing", {0x8A, 5, 5, 0x82, 1, 1, 0x9F, 1, 1, 0x00, 1, 1}, {kEnd}},
      {"trailing partial record ignored", {0x80, 1}, {kEnd}},
  };
  for (const TranslateCase& c : cases) {
    const auto result = RunConverter(ConvertToyota, 0, "a.10o", Cat({kMove, c.records}));
    EXPECT_EQ(result.error, 0) << c.what;
    // Adding kMoveRecord here lets each table row list only what its own bytes produce.
    std::vector<StitchRecord> expected = {kMoveRecord};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(result.records, expected) << c.what;
  }
}

TEST(ConvertToyota, RefusesASetFlag) {
  test::ExpectRefusesWithFlagSet(ConvertToyota, 0, "a.10o", kMove);
}

}  // namespace
}  // namespace fenwix
