// The one table of the viewer's commands: a key that two commands claimed
// would do one of them at random in some window layer.
#include "viewer/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace fenwix::viewer {
namespace {

TEST(CommandsTest, EveryKeyHasOneCommandAndEveryCommandItsRow) {
  std::map<std::string_view, Command> owner;
  for (const CommandEntry& entry : kCommands) {
    EXPECT_EQ(&Entry(entry.command), &entry) << entry.text << " has two rows";
    EXPECT_FALSE(entry.text.empty());
    for (const std::string_view key : entry.keys) {
      if (key.empty()) continue;
      const auto [it, added] = owner.emplace(key, entry.command);
      EXPECT_TRUE(added) << std::string(key) << " is bound twice";
    }
  }
}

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

}  // namespace
}  // namespace fenwix::viewer
