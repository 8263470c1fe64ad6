// Why a preview failed, from a closed list, in words people can act on. The
// context menu keeps its two fixed lines; the command line and the catalogue
// show these.
#pragma once

#include <cstdint>
#include <string_view>

namespace fenwix {

enum class FailureReason : std::uint8_t {
  kNone,
  kNoSuchFile,        // the path names nothing
  kUnreadable,        // a folder, a device, or a read error
  kTooLarge,          // larger than any design (kMaxDesignBytes)
  kUnknownExtension,  // not one of the design extensions, and no signature
  kTooShort,          // fewer bytes than its format's header
  kWrongFormat,       // a header or signature check failed, or nothing to draw
  kDamaged,           // compressed data that cannot be read
  kOutOfRange,        // the design leaves the one-metre range
  kTooManyStitches,   // more stitches than any design has
  kColorFile,         // a colour file beside it could not be read
  kNothingSewn,       // a thumbnail without one sewn pixel (RefuseBlankThumbnail)
  kInternal,          // a fault of this program
};

std::string_view FailureReasonText(FailureReason reason);

}  // namespace fenwix
