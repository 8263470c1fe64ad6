// Format codes: one byte naming a file format together with the variant of
// its converter. The numeric values are fixed; colour assignment tests them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenwix {

enum class FormatCode : std::uint8_t {
  kNone = 0,
  kDst = 3,
  kDsb = 4,
  kDsz = 5,
  kExp = 6,
  kKsm = 7,
  k10o = 8,
  kCnd = 9,
  kPes = 10,
  kPec = 11,
  kPcs = 12,
  kPcm = 13,
  kSew = 14,
  kTap = 15,
  kUxy = 16,
  kExy = 17,
  kFxy = 18,
  kDat = 19,
  kT01 = 20,
  kT03 = 21,
  kT04 = 22,
  kT05 = 23,
  kBlk = 24,
  kXxx = 25,
  kHus = 26,
  kZip = 27,
  kBro = 28,
  kShv = 29,
  kJef = 30,
  kPhc = 31,
  kStx = 32,
  kVip = 33,
  kEmd = 34,
};

// One thread code per colour block, in stitching order; its meaning depends
// on the format. Filled by the converters of formats that carry them.
using ThreadCodes = std::vector<std::uint8_t>;

// A design never carries more thread codes than this: later colour blocks
// keep their records but add no code (so a file cannot grow the list
// without bound).
inline constexpr std::size_t kMaxThreadCodes = 255;

// Adds a code unless the design has its fill already: every converter
// collects its codes through here.
inline void AddThreadCode(ThreadCodes& codes, std::uint8_t code) {
  if (codes.size() < kMaxThreadCodes) codes.push_back(code);
}

}  // namespace fenwix
