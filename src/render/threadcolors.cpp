#include "render/threadcolors.h"

namespace fenwix {

std::string_view ColorSourceName(ColorSource source) {
  switch (source) {
    case ColorSource::kEdr: return "edr";
    case ColorSource::kTxt: return "txt";
    case ColorSource::kCol: return "col";
    case ColorSource::kDesign: return "design";
    case ColorSource::kDefault: break;
  }
  return "default";
}

// Until colour files and the formats' own colours are read, every design is
// drawn in the default colours.
void AssignThreadColors(const std::filesystem::path& /*design*/, FormatCode /*code*/, ColorState& state,
                        WorkBuffer& /*work*/, const ThreadCodes& /*codes*/, ErrorFlag& error) {
  if (error != 0) return;
  state.colors = state.defaults;
  state.background = state.default_background;
  state.source = ColorSource::kDefault;
}

}  // namespace fenwix
