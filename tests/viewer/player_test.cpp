#include "viewer/player.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace fenwix::viewer {
namespace {

TEST(PlayClock, TheWholeDesignInAboutTenSeconds) {
  struct Case {
    std::int64_t count;
    std::int64_t start;
    std::int64_t at_ms;
    std::int64_t position;
  };
  const Case cases[] = {
      // The sample's 567 stitches: half at five seconds, all at ten.
      {567, 0, 0, 0},
      {567, 0, 5000, 283},
      {567, 0, 10000, 567},
      {567, 0, 60000, 567},
      // From the middle on at the same pace, up to the end.
      {567, 300, 1000, 356},
      {567, 300, 9000, 567},
      // Millions of stitches, and a design of one.
      {5000000, 0, 2500, 1250000},
      {1, 0, 9999, 0},
      {1, 0, 10000, 1},
      // A clock that went back stays where playing started.
      {567, 100, -50, 100},
  };
  for (const Case& c : cases) {
    PlayClock clock;
    clock.Start(c.start, c.count, 0);
    EXPECT_EQ(clock.PositionAt(c.at_ms), c.position) << c.count << " from " << c.start << " at " << c.at_ms;
  }
  // Times as GetTickCount64 gives them, far from zero.
  PlayClock clock;
  clock.Start(0, 567, 1'000'000'000'000);
  EXPECT_EQ(clock.PositionAt(1'000'000'010'000), 567);
}

}  // namespace
}  // namespace fenwix::viewer
