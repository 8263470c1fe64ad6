// What the viewer's facts panel, its title and the printed sheet say about
// a design, as label and value rows (UTF-8). No Windows header: tested
// everywhere.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/loadeddesign.h"

namespace fenwix::viewer {

inline constexpr char kProgramName[] = "Fenwix Viewer";

struct Fact {
  std::string label;
  std::string value;
};

// Name, folder, format, size (the settings' units first, then the other
// ones), stitches, thread changes and colours; for a design that cannot be
// shown, name, folder, format by its extension, the menu's two failure
// lines and the reason.
std::vector<Fact> DesignFacts(const std::filesystem::path& path, const LoadedDesign& design, bool metric);

// A fact as a copied line: "Stitches<TAB>567", a row without a label
// "<TAB>value", so that each line pastes as two cells.
std::string FactLine(const Fact& fact);

// "36.0 x 63.4 mm" or "1.42 x 2.50 in".
std::string SizeText(const DesignInfo& info, bool metric);

// The status line's pointer position, given in design units from the
// design's top-left corner (right and down positive): "X 12.3  Y 4.5 mm" or
// "X 0.48  Y 0.18 in".
std::string PointerText(double x, double y, bool metric);

// The format's name ("Tajima DST") from what the engine identified, or from
// the extension when it identified none; "unknown" when neither names one.
std::string FormatName(const std::filesystem::path& path, FormatCode format);

// One thread sequence row: "Madeira 1147" or the colour's "#rrggbb" where
// nothing names the thread.
std::string BlockName(const ThreadBlock& block);

// The window title: "flower.dst (12 of 340) - Fenwix Viewer"; without the
// place when the folder has no list (place 0), the program's name alone
// with no design.
std::string WindowTitle(const std::filesystem::path& path, std::size_t place, std::size_t count);

}  // namespace fenwix::viewer
