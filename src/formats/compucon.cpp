#include "formats/converters.h"

namespace fenwix {

// Not read yet: every design of this family is refused.
void ConvertCompucon(const std::filesystem::path&, const std::filesystem::path&, std::uint8_t, WorkBuffer&,
  ThreadCodes&, ErrorFlag& error) {
  error = 1;
}

}  // namespace fenwix

#include "formats/compucon.h"

namespace fenwix {

std::optional<std::uint64_t> CompuconColorTableOffset(const std::filesystem::path&) { return std::nullopt; }

}  // namespace fenwix
