#include "viewer/keys.h"

namespace fenwix::viewer {

bool ControlTakesKey(FocusedControl focused, ControlKey key, bool text_selected) {
  const bool moves = key == ControlKey::kLeft || key == ControlKey::kRight || key == ControlKey::kUp ||
                     key == ControlKey::kDown || key == ControlKey::kHome || key == ControlKey::kEnd ||
                     key == ControlKey::kPageUp || key == ControlKey::kPageDown;
  switch (focused) {
    case FocusedControl::kText:
      // Page Up and Page Down stay the window's: they step through the
      // folder, and the facts are short.
      if (key == ControlKey::kPageUp || key == ControlKey::kPageDown) return false;
      return moves || key == ControlKey::kSelectAll || (key == ControlKey::kCopy && text_selected);
    case FocusedControl::kList:
      if (key == ControlKey::kPageUp || key == ControlKey::kPageDown) return false;
      return moves;
    case FocusedControl::kView:
    case FocusedControl::kOther:
      return false;
  }
  return false;
}

}  // namespace fenwix::viewer
