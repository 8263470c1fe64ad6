// The one table of the viewer's commands: a key that two commands claimed
// would do one of them at random in some window layer.
#include "viewer/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace fenwix::viewer {
namespace {

// Checks two rules of kCommands. Entry(command) must return this very row, so a command listed in
// two rows fails on whichever row Entry does not return. No non-empty key text may be claimed by
// two rows.
TEST(CommandsTest, EveryKeyHasOneCommandAndEveryCommandItsRow) {
  std::map<std::string_view, Command> owner;
  for (const CommandEntry& entry : kCommands) {
    EXPECT_EQ(&Entry(entry.command), &entry) << entry.text << " has two rows";
    EXPECT_FALSE(entry.text.empty());
    for (const std::string_view key : entry.keys) {
      // Empty key texts are skipped, so a row can leave key slots blank without clashing with
      // other rows.
      if (key.empty()) continue;
      // emplace keeps the first owner and reports added as false on a repeat, for example when a
      // second row also lists "F5".
      const auto [it, added] = owner.emplace(key, entry.command);
      EXPECT_TRUE(added) << std::string(key) << " is bound twice";
    }
  }
}

// Pins the keys the user is told about. Each must be among its command's keys, though a command
// may hold more keys than are listed here.
TEST(CommandsTest, TheDocumentedKeysAreBound) {
  const std::map<std::string_view, Command> expected{
      {"Ctrl+0", Command::kFit},       {"Ctrl+1", Command::kRealSize}, {"PgDown", Command::kNext},
      {"PgUp", Command::kPrevious},    {"Ctrl++", Command::kZoomIn},   {"Ctrl+-", Command::kZoomOut},
      {"Ctrl+S", Command::kSavePicture}, {"Left", Command::kPanLeft},  {"Ctrl+C", Command::kCopyPicture},
      {"F5", Command::kReload},        {"Ctrl+P", Command::kPrint},    {"Space", Command::kPlayPause},
      {"Home", Command::kPlayStart},   {"End", Command::kPlayEnd},     {",", Command::kStitchBack},
      {".", Command::kStitchForward},  {"[", Command::kBlockBack},     {"]", Command::kBlockForward},
      {"R", Command::kRealisticLook}};
  for (const auto& [key, command] : expected) {
    const CommandEntry& entry = Entry(command);
    EXPECT_NE(std::find(entry.keys.begin(), entry.keys.end(), key), entry.keys.end()) << std::string(key);
  }
}

TEST(CommandsTest, KeyTextsTakenApart) {
  struct Case {
    std::string_view text;
    bool ctrl, shift, alt;
    std::string_view key;
  };
  // "+" and "Ctrl++" both give the plus key, so a trailing plus is the key and not a separator.
  // "Ctrl+" with nothing after it is no modifier and stays whole as the key.
  const Case cases[] = {
      {"Ctrl++", true, false, false, "+"}, {"+", false, false, false, "+"},   {"Ctrl+-", true, false, false, "-"},
      {"PgDown", false, false, false, "PgDown"}, {"Ctrl+Shift+S", true, true, false, "S"},
      {"Alt+F4", false, false, true, "F4"}, {"Ctrl+", false, false, false, "Ctrl+"}, {"", false, false, false, ""},
  };
  for (const Case& c : cases) {
    const KeyChord chord = ParseKey(c.text);
    EXPECT_EQ(chord.ctrl, c.ctrl) << c.text;
    EXPECT_EQ(chord.shift, c.shift) << c.text;
    EXPECT_EQ(chord.alt, c.alt) << c.text;
    EXPECT_EQ(chord.key, c.key) << c.text;
  }
  // Every key of the table names a key after its modifiers.
  for (const CommandEntry& entry : kCommands) {
    // A table key that parsed to an empty key name would be bound to nothing, so this loop makes
    // that a failure.
    for (const std::string_view key : entry.keys) {
      if (!key.empty()) {
        EXPECT_FALSE(ParseKey(key).key.empty()) << key;
      }
    }
  }
}

}  // namespace
}  // namespace fenwix::viewer
