// Compucon .xxx: what colour assignment needs to know of the file's layout.
#pragma once

#include <cstdint>
#include <span>
#include <optional>

namespace fenwix {

// The file offset of the design's 22-entry colour table (4 bytes each: red,
// green, blue, unused), or nothing when the file has no usable table and
// the threads take the default colours.
std::optional<std::uint64_t> CompuconColorTableOffset(std::span<const std::uint8_t> design);

}  // namespace fenwix
