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
  kSavePicture,
  kCopyPicture,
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
  kBackground,
  kNext,
  kPrevious,
};

enum class Menu { kNone, kFile, kView, kGo };

inline constexpr std::size_t kMaxKeysPerCommand = 4;

struct CommandEntry {
  Command command;
  Menu menu;                    // kNone: a key alone, without a menu entry
  std::string_view text;        // the menu entry, with '&' before its access key
  std::array<std::string_view, kMaxKeysPerCommand> keys;  // the first is shown in the menu
};

// In menu order. Zoom takes + and - with and without Ctrl, and the = key
// that carries + on most keyboards, as the Windows viewer does.
inline constexpr std::array<CommandEntry, 16> kCommands{{
    {Command::kOpen, Menu::kFile, "&Open...", {"Ctrl+O"}},
    {Command::kSavePicture, Menu::kFile, "&Save picture as PNG...", {"Ctrl+S"}},
    {Command::kCopyPicture, Menu::kFile, "&Copy picture", {"Ctrl+C", "Ctrl+Ins"}},
    {Command::kQuit, Menu::kFile, "&Quit", {"Ctrl+Q"}},
    {Command::kZoomIn, Menu::kView, "Zoom &in", {"Ctrl++", "Ctrl+=", "+", "="}},
    {Command::kZoomOut, Menu::kView, "Zoom &out", {"Ctrl+-", "-"}},
    {Command::kFit, Menu::kView, "&Fit to window", {"Ctrl+0"}},
    {Command::kRealSize, Menu::kView, "&Real size", {"Ctrl+1"}},
    {Command::kPanLeft, Menu::kNone, "Pan left", {"Left"}},
    {Command::kPanRight, Menu::kNone, "Pan right", {"Right"}},
    {Command::kPanUp, Menu::kNone, "Pan up", {"Up"}},
    {Command::kPanDown, Menu::kNone, "Pan down", {"Down"}},
    {Command::kRealisticLook, Menu::kView, "Realistic &look", {"R"}},
    {Command::kBackground, Menu::kView, "&Background colour...", {}},
    {Command::kNext, Menu::kGo, "&Next design", {"PgDown"}},
    {Command::kPrevious, Menu::kGo, "&Previous design", {"PgUp"}},
}};

// Pixels (at 96 dots per inch) that an arrow key pans.
inline constexpr int kArrowStep = 40;

// The table's entry of a command.
const CommandEntry& Entry(Command command);

}  // namespace fenwix::viewer
