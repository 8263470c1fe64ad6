/*
 * Turns a design and its path into the UTF-8 texts the viewer shows: label and value rows for the
 * facts panel and printed sheet, size and pointer strings in millimetres or inches, a format name,
 * a thread row's name and the window title. DesignFacts is the hub: it builds the name, folder and
 * format rows, then either the failure rows or the size and count rows from SizeText and the
 * design's info. Paths become text through their u8string, code unit by code unit.
 */
#include "viewer/facts.h"

#include <cmath>
#include <cstdio>

#include "formats/formattable.h"
#include "preview/menutext.h"

namespace fenwix::viewer {

namespace fs = std::filesystem;

namespace {

// char8_t units cannot be appended to std::string directly, so they are copied into a plain
// std::string one by one.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Only ASCII letters are lowered; any code unit of 0x80 or above becomes '?', so an extension with
// non-ASCII characters keeps that marker in place of each one.
std::string LowerExtension(const fs::path& path) {
  std::string extension;
  for (const char8_t c : path.extension().u8string()) {
    extension.push_back(c < 0x80 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '?');
  }
  return extension;
}

}  // namespace

std::string FactLine(const Fact& fact) { return fact.label + '\t' + fact.value; }

std::string SizeText(const DesignInfo& info, bool metric) {
  const std::string unit = metric ? " mm" : " in";
  return FormatDesignSize(false, metric, info.Width()) + " x " + FormatDesignSize(false, metric, info.Height()) +
         unit;
}

std::string PointerText(double x, double y, bool metric) {
  // Design units are tenths of a millimetre. For x = 123: metric gives 123 / 10 = 12.3 and prints
  // "12.3"; inches give 123 / 254 * 100 = 48.4, rounded to 48, which prints "0.48".
  constexpr double kUnitsPerMm = 10.0;
  constexpr double kUnitsPerInch = 254.0;
  const double per_unit = metric ? kUnitsPerMm : kUnitsPerInch;
  // Rounding to the shown digits would print "-0.0" just left of the edge.
  const auto shown = [&](double value) {
    const double rounded = metric ? std::round(value / per_unit * 10) / 10 : std::round(value / per_unit * 100) / 100;
    // -0.0 == 0 is true, so this also catches negative zero. For example, x = -0.4 in metric
    // rounds to -0.0 and is returned as 0.0.
    return rounded == 0 ? 0.0 : rounded;
  };
  char text[64];
  std::snprintf(text, sizeof text, metric ? "X %.1f  Y %.1f mm" : "X %.2f  Y %.2f in", shown(x), shown(y));
  return text;
}

std::string FormatName(const fs::path& path, FormatCode format) {
  // The engine's identification wins; the extension is used only when the engine named no format
  // or the table has nothing for its code.
  const DesignFormat* known = format != FormatCode::kNone ? FindDesignFormat(format) : nullptr;
  if (known == nullptr) known = FindDesignFormat(LowerExtension(path));
  return known != nullptr ? std::string(known->name) : std::string("unknown");
}

std::string BlockName(const ThreadBlock& block) {
  if (!block.name.empty()) return block.name;
  // "#rrggbb" is seven characters plus the terminator, which exactly fills the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(block.color), GreenOf(block.color), BlueOf(block.color));
  return text;
}

std::vector<Fact> DesignFacts(const fs::path& path, const LoadedDesign& design, bool metric) {
  std::vector<Fact> facts{
      {"Name", DisplayFileName(path)},
      {"Folder", Utf8(path.parent_path())},
      {"Format", FormatName(path, design.Format())},
  };
  // A design that failed still gets its format row, from the extension when the engine reported
  // none.
  if (!design.Ok()) {
    facts.push_back({"", std::string(kCannotDisplayText)});
    facts.push_back({"", std::string(kProbablyCorruptText)});
    facts.push_back({"Reason", design.Message()});
    return facts;
  }
  const DesignInfo& info = design.Info();
  facts.push_back({"Size", SizeText(info, metric)});
  // The second size row has no label and uses the other units, so both systems are shown.
  facts.push_back({"", SizeText(info, !metric)});
  facts.push_back({"Stitches", std::to_string(info.StitchCount)});
  facts.push_back({"Thread changes", std::to_string(info.ThreadChanges)});
  facts.push_back({"Colors", std::to_string(info.DistinctColors)});
  return facts;
}

std::string WindowTitle(const fs::path& path, std::size_t place, std::size_t count) {
  if (path.empty()) return kProgramName;
  std::string title = DisplayFileName(path);
  // A place of 0 leaves out the "(n of m)" part.
  if (place > 0) title += " (" + std::to_string(place) + " of " + std::to_string(count) + ")";
  return title + " - " + kProgramName;
}

}  // namespace fenwix::viewer
