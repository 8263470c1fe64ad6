// Integer rounding as the whole engine does it: to the nearest integer, halves
// to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace fenwix {

// round(n / d) with halves to even, exactly, in integers. REQUIRES: d > 0.
constexpr std::int64_t RoundDivHalfEven(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  std::int64_t r = n % d;
  if (r < 0) {  // make the remainder non-negative: n = q * d + r, 0 <= r < d
    r += d;
    q -= 1;
  }
  const std::int64_t twice = 2 * r;
  if (twice > d || (twice == d && (q & 1) != 0)) q += 1;
  return q;
}

// round(x) with halves to even (the default floating-point rounding mode).
// REQUIRES: x within the range of int64. The renderer rounds twice a stitch:
// one conversion instruction where the processor has it, not a library call.
inline std::int64_t RoundHalfEven(double x) {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_cvtsd_si64(_mm_set_sd(x));
#else
  return static_cast<std::int64_t>(std::nearbyint(x));
#endif
}

}  // namespace fenwix
