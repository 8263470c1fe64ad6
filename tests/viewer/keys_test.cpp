#include "viewer/keys.h"

#include <gtest/gtest.h>

namespace fenwix::viewer {
namespace {

TEST(Keys, TheFocusedControlFirst) {
  using enum ControlKey;
  struct Case {
    FocusedControl focused;
    ControlKey key;
    bool selected;
    bool taken;
  };
  const Case cases[] = {
      // The facts: moving, selecting and copying their text.
      {FocusedControl::kText, kHome, false, true},
      {FocusedControl::kText, kEnd, false, true},
      {FocusedControl::kText, kLeft, false, true},
      {FocusedControl::kText, kDown, false, true},
      {FocusedControl::kText, kSelectAll, false, true},
      {FocusedControl::kText, kCopy, true, true},
      // Nothing selected: Ctrl+C copies the picture.
      {FocusedControl::kText, kCopy, false, false},
      // Page Down steps through the folder wherever the focus is.
      {FocusedControl::kText, kPageDown, false, false},
      // The thread list: moving between rows; Ctrl+C copies the picture.
      {FocusedControl::kList, kHome, false, true},
      {FocusedControl::kList, kEnd, false, true},
      {FocusedControl::kList, kUp, false, true},
      {FocusedControl::kList, kCopy, true, false},
      {FocusedControl::kList, kPageUp, false, false},
      // The view and the buttons leave every key to the window's commands.
      {FocusedControl::kView, kHome, false, false},
      {FocusedControl::kView, kLeft, false, false},
      {FocusedControl::kView, kCopy, true, false},
      {FocusedControl::kOther, kEnd, false, false},
      {FocusedControl::kText, kOther, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlTakesKey(c.focused, c.key, c.selected), c.taken)
        << static_cast<int>(c.focused) << " " << static_cast<int>(c.key) << " " << c.selected;
  }
}

}  // namespace
}  // namespace fenwix::viewer
