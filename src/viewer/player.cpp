/*
 * Turns elapsed milliseconds into a stitch position: Start records the starting stitch, the count
 * and the time, and PositionAt moves linearly from there, reaching count after kPlayMilliseconds.
 */
#include "viewer/player.h"

#include <algorithm>

namespace fenwix::viewer {

void PlayClock::Start(std::int64_t position, std::int64_t count, std::int64_t now_ms) {
  count_ = std::max<std::int64_t>(count, 0);
  start_position_ = std::clamp<std::int64_t>(position, 0, count_);
  start_ms_ = now_ms;
}

std::int64_t PlayClock::PositionAt(std::int64_t now_ms) const {
  // Past the whole run nothing is left to compute (and nothing overflows).
  const std::int64_t elapsed = std::clamp<std::int64_t>(now_ms - start_ms_, 0, kPlayMilliseconds);
  // Splitting count into quotient and remainder keeps count × elapsed from overflowing: 25,000
  // stitches at 4,000 ms give 2 × 4000 + 5000 × 4000 / 10000 = 10,000.
  const std::int64_t advanced = elapsed == kPlayMilliseconds ? count_ : count_ / kPlayMilliseconds * elapsed +
                                                                            count_ % kPlayMilliseconds * elapsed /
                                                                                kPlayMilliseconds;
  return std::min(start_position_ + advanced, count_);
}

}  // namespace fenwix::viewer
