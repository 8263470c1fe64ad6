/*
 * Maps each failure reason to the fixed phrase shown to users; FailureMessage appends any detail
 * text after it.
 */
#include "preview/failure.h"

namespace fenwix {

std::string_view FailureReasonText(FailureReason reason) {
  switch (reason) {
    // No failure, no words; FailureMessage already returns empty text for a successful result.
    case FailureReason::kNone: return "";
    case FailureReason::kNoSuchFile: return "no such file";
    case FailureReason::kUnreadable: return "not a readable file";
    case FailureReason::kTooLarge: return "larger than any design (over 64 MB)";
    case FailureReason::kUnknownExtension: return "not one of the 29 design formats";
    case FailureReason::kTooShort: return "too short for its format";
    case FailureReason::kWrongFormat: return "not a design of this format";
    case FailureReason::kDamaged: return "damaged data";
    case FailureReason::kOutOfRange: return "the design leaves the one-metre range";
    case FailureReason::kTooManyStitches: return "more stitches than any design has";
    case FailureReason::kColorFile: return "a colour file could not be read";
    case FailureReason::kNothingSewn: return "nothing is sewn: every stitch follows a jump";
    case FailureReason::kInternal: return "internal error";
  }
  // Reached only by a value outside the enumerators, since each named one returns inside the
  // switch.
  return "internal error";
}

}  // namespace fenwix
