/*
 * Checks RoundHalfEven two ways: fixed cases where exact halves go to the even neighbour and
 * values just off a half round normally, and random values compared with std::nearbyint.
 */
#include "stitch/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace fenwix {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, std::int64_t> cases[] = {
      {0.5, 0},        {1.5, 2},          {2.5, 2},       {-0.5, 0},       {-1.5, -2},
      {-2.5, -2},      {0.49999999, 0},   {0.50000001, 1}, {-0.50000001, -1}, {1e15 + 0.5, 1000000000000000},
      {-3e12 - 0.5, -3000000000000}, {4503599627370497.0, 4503599627370497}, {0.0, 0}, {-0.0, 0},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(RoundHalfEven(x), expected) << x;
}

TEST(RoundHalfEven, AgreesWithTheLibrarysRounding) {
  // A fixed seed makes every run test the same values.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> near(-5000.0, 5000.0);
  for (int i = 0; i < 200000; ++i) {
    // Quarters hit the halves often; the rest is anywhere.
    const double x = i % 2 ? std::round(near(random) * 4) / 4 : near(random) * 1e6;
    // Under the default rounding mode nearbyint also sends halves to the even neighbour, so the
    // two must agree.
    ASSERT_EQ(RoundHalfEven(x), static_cast<std::int64_t>(std::nearbyint(x))) << x;
  }
}

}  // namespace
}  // namespace fenwix
