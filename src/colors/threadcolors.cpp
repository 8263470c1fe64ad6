#include "colors/threadcolors.h"

#include <optional>

#include "formats/compucon.h"
#include "colors/colorblocks.h"
#include "colors/colorfiles.h"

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

void StoreThreadColor(ColorState& state, int index, Colorref color) {
  if (index == 0) {
    state.background = color;
  } else if (index >= 1 && index <= kThreadSlots) {
    state.colors[static_cast<std::size_t>(index - 1)] = color;
  }
}

void StoreThreadName(ColorState& state, int index, std::string_view name) {
  if (index < 1 || index > kThreadSlots) return;
  // Names are shown, never parsed: the spaces around a field go, and a
  // runaway field is cut to what a thread's name or code needs.
  constexpr std::size_t kMaxNameBytes = 64;
  const std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) name = {};
  else name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  state.names[static_cast<std::size_t>(index - 1)] = std::string(name.substr(0, kMaxNameBytes));
}

namespace {

void UseDefaultColors(ColorState& state) {
  state.colors = state.defaults;
  state.names = {};
  state.background = state.default_background;
  state.source = ColorSource::kDefault;
}

enum class DesignColors {
  kNotCarried,  // the format (or this design) has no colour information: defaults
  kGiven,       // some threads got the design's colours
  kNoneGiven,   // an empty code list: the table keeps its entry colours
};

DesignColors Given(bool any) { return any ? DesignColors::kGiven : DesignColors::kNoneGiven; }

// Runs a colour-block reader on the design's bytes, from their start.
template <typename Reader>
DesignColors FromDesignFile(std::span<const std::uint8_t> design, ColorState& state, Reader reader) {
  DesignFile file(design);
  return Given(reader(file, state));
}

// The colours a design carries itself, by format.
DesignColors AssignDesignColors(std::span<const std::uint8_t> design, FormatCode code, ColorState& state,
                                const ThreadCodes& codes) {
  switch (code) {
    case FormatCode::kPes:
    case FormatCode::kPec:
    case FormatCode::kPhc:
      return Given(AssignPaletteColors(codes, PecPalette, state));
    case FormatCode::kPcm:
      return Given(AssignPaletteColors(codes, PcmPalette, state));
    case FormatCode::kHus:
    case FormatCode::kShv:
      return Given(AssignPaletteColors(codes, HusPalette, state));
    case FormatCode::kPcs:
      return FromDesignFile(design, state, [&](DesignFile& file, ColorState& s) { return ReadPcsColors(file, codes, s); });
    case FormatCode::kXxx: {
      // Without a usable colour table the threads take the defaults.
      const std::optional<std::uint64_t> table = CompuconColorTableOffset(design);
      if (!table) return DesignColors::kNotCarried;
      DesignFile file(design);
      if (!ReadXxxColors(file, *table, codes, state)) {
        return codes.empty() ? DesignColors::kNoneGiven : DesignColors::kNotCarried;
      }
      return DesignColors::kGiven;
    }
    case FormatCode::kSew: return FromDesignFile(design, state, ReadSewColors);
    case FormatCode::kJef: return FromDesignFile(design, state, ReadJefColors);
    case FormatCode::kStx: return FromDesignFile(design, state, ReadStxColors);
    case FormatCode::kVip: return FromDesignFile(design, state, ReadVipColors);
    default:
      return DesignColors::kNotCarried;
  }
}

}  // namespace

ThreadColorTable DefaultColorTable() {
  ThreadColorTable table{};
  for (std::size_t slot = 0; slot < table.size(); ++slot) table[slot] = DefaultPalette[slot % DefaultPalette.size()];
  return table;
}

void AssignThreadColors(std::span<const std::uint8_t> bytes, const std::filesystem::path& design, FormatCode code,
                        ColorState& state, const ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  // Colour files lie beside a design on disk; a design given as bytes alone has none.
  if (state.use_color_files && !design.empty()) {
    // An ".edr" file wins whatever it holds, even when it is empty.
    if (const std::optional<std::filesystem::path> edr = FindCompanion(design, ".edr")) {
      ReadColorFile(*edr, state);
      state.source = ColorSource::kEdr;
      return;
    }
    if (const std::optional<std::filesystem::path> txt = FindCompanion(design, ".txt")) {
      if (ReadColorFile(*txt, state)) {
        state.source = ColorSource::kTxt;
        return;
      }
    }
  }
  if (code == FormatCode::kEmd && !design.empty()) {
    if (const std::optional<std::filesystem::path> col = FindCompanion(design, ".col")) {
      ReadColFile(*col, state);
      state.source = ColorSource::kCol;
      return;
    }
  }
  // Threads that a design's colour information does not name keep their
  // entry colours; a design without any takes the defaults.
  switch (AssignDesignColors(bytes, code, state, codes)) {
    case DesignColors::kGiven: state.source = ColorSource::kDesign; break;
    case DesignColors::kNoneGiven: state.source = ColorSource::kDefault; break;
    case DesignColors::kNotCarried: UseDefaultColors(state); break;
  }
}

}  // namespace fenwix
