// The viewer's commands, their menu entries and their keys, in one table, so
// that every window layer offers the same keys and menus. Keys are written as
// portable text ("Ctrl+O", "PgDown"), which a window layer turns into its own
// key codes. No Windows header: tested everywhere.
#pragma once

#include <array>
#include <string_view>

namespace fenwix::viewer {

enum class Command {
  kOpen,
  kReload,
  kOpenLocation,
  kCopyPicture,
  kSavePicture,
  kPrint,
  kPrintRealSize,
  kQuit,
  kZoomIn,
  kZoomOut,
  kFit,
  kRealSize,
  kPanLeft,
  kPanRight,
  kPanUp,
  kPanDown,
  kRealisticLook,
  kBackgroundTransparent,
  kBackgroundWhite,
  kBackgroundBlack,
  kBackground,
  kNext,
  kPrevious,
  kPlayPause,
  kPlayStart,
  kPlayEnd,
  kStitchBack,
  kStitchForward,
  kBlockBack,
  kBlockForward,
};

// kBackground is the View menu's Background submenu; kSewingOrder is the
// stitch player's menu.
enum class Menu { kNone, kFile, kView, kBackground, kGo, kSewingOrder };

inline constexpr std::size_t kMaxKeysPerCommand = 4;

struct CommandEntry {
  Command command;
  Menu menu;                    // kNone: a key alone, without a menu entry
  std::string_view text;        // the menu entry, with '&' before its access key
  std::array<std::string_view, kMaxKeysPerCommand> keys;  // the first is shown in the menu
  bool separator_before = false;  // a line above the entry in its menu
};

// In menu order. Zoom takes + and - with and without Ctrl, and the = key
// that carries + on most keyboards, as the Windows viewer does.
inline constexpr std::array<CommandEntry, 30> kCommands{{
    {Command::kOpen, Menu::kFile, "&Open...", {"Ctrl+O"}},
    {Command::kReload, Menu::kFile, "&Reload", {"F5"}},
    {Command::kOpenLocation, Menu::kFile, "Open file &location", {}},
    {Command::kCopyPicture, Menu::kFile, "&Copy picture", {"Ctrl+C", "Ctrl+Ins"}, true},
    {Command::kSavePicture, Menu::kFile, "&Save picture as PNG...", {"Ctrl+S"}},
    {Command::kPrint, Menu::kFile, "&Print...", {"Ctrl+P"}, true},
    {Command::kPrintRealSize, Menu::kFile, "Print at &real size...", {}},
    {Command::kQuit, Menu::kFile, "E&xit", {"Ctrl+Q"}, true},
    {Command::kZoomIn, Menu::kView, "Zoom &in", {"Ctrl++", "Ctrl+=", "+", "="}},
    {Command::kZoomOut, Menu::kView, "Zoom &out", {"Ctrl+-", "-"}},
    {Command::kFit, Menu::kView, "&Fit", {"Ctrl+0"}},
    {Command::kRealSize, Menu::kView, "&Real size", {"Ctrl+1"}},
    {Command::kPanLeft, Menu::kNone, "Pan left", {"Left"}},
    {Command::kPanRight, Menu::kNone, "Pan right", {"Right"}},
    {Command::kPanUp, Menu::kNone, "Pan up", {"Up"}},
    {Command::kPanDown, Menu::kNone, "Pan down", {"Down"}},
    {Command::kRealisticLook, Menu::kView, "Rea&listic", {"R"}, true},
    {Command::kBackgroundTransparent, Menu::kBackground, "&Transparent (checkerboard)", {}},
    {Command::kBackgroundWhite, Menu::kBackground, "&White", {}},
    {Command::kBackgroundBlack, Menu::kBackground, "&Black", {}},
    {Command::kBackground, Menu::kBackground, "&Colour...", {}},
    {Command::kNext, Menu::kGo, "&Next design", {"PgDown"}},
    {Command::kPrevious, Menu::kGo, "&Previous design", {"PgUp"}},
    {Command::kPlayPause, Menu::kSewingOrder, "&Play / Pause", {"Space"}},
    {Command::kPlayStart, Menu::kSewingOrder, "&Start", {"Home"}},
    {Command::kPlayEnd, Menu::kSewingOrder, "&End", {"End"}},
    {Command::kStitchBack, Menu::kSewingOrder, "Stitch &back", {","}},
    {Command::kStitchForward, Menu::kSewingOrder, "Stitch &forward", {"."}},
    {Command::kBlockBack, Menu::kSewingOrder, "Previous colour &block", {"["}},
    {Command::kBlockForward, Menu::kSewingOrder, "Next colour b&lock", {"]"}},
}};

// Pixels (at 96 dots per inch) that an arrow key pans.
inline constexpr int kArrowStep = 40;

// The table's entry of a command.
const CommandEntry& Entry(Command command);

// The menu bar's titles and the Background submenu's, with their access keys.
constexpr std::string_view MenuTitle(Menu menu) {
  switch (menu) {
    case Menu::kFile: return "&File";
    case Menu::kView: return "&View";
    case Menu::kBackground: return "&Background";
    case Menu::kGo: return "&Go";
    case Menu::kSewingOrder: return "&Sewing order";
    case Menu::kNone: break;
  }
  return {};
}

// A key text taken apart: "Ctrl++" is Ctrl with the key "+".
struct KeyChord {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string_view key;  // "PgDown", "F5", "R", "+"; empty for an empty text
};
KeyChord ParseKey(std::string_view text);

}  // namespace fenwix::viewer
