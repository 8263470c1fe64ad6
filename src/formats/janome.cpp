#include "formats/converters.h"

namespace fenwix {

// Not read yet: every design of this family is refused.
void ConvertJanome(const std::filesystem::path&, const std::filesystem::path&, std::uint8_t, WorkBuffer&,
  ThreadCodes&, ErrorFlag& error) {
  error = 1;
}

}  // namespace fenwix
