// The stitch player's pace: the whole design in about ten seconds, however
// many stitches it has and however often the window's timer fires (timers
// fire late, and a design of a few hundred stitches would otherwise take a
// tick a stitch). Plain arithmetic on milliseconds, tested everywhere.
#pragma once

#include <cstdint>

namespace fenwix::viewer {

inline constexpr std::int64_t kPlayMilliseconds = 10000;

class PlayClock {
 public:
  // Playing starts at `position` of `count` stitches at time `now_ms`.
  void Start(std::int64_t position, std::int64_t count, std::int64_t now_ms);
  // Where the player is at `now_ms`: count / kPlayMilliseconds stitches a
  // millisecond from the start, at most `count`; a clock that went back
  // stays at the start.
  std::int64_t PositionAt(std::int64_t now_ms) const;

 private:
  std::int64_t start_position_ = 0;
  std::int64_t count_ = 0;
  std::int64_t start_ms_ = 0;
};

}  // namespace fenwix::viewer
