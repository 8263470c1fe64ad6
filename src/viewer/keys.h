// Which keys belong to the control that has the focus rather than to the
// window's commands: the arrows, Home and End move in the facts and the
// thread list, and Ctrl+C copies the facts' selected text, before any
// command of the same key (pan, start and end of the player, copy picture)
// sees them. Plain rules, shared by every window layer and tested everywhere.
#pragma once

#include <optional>

namespace fenwix::viewer {

// The kinds of control a key can go to.
enum class FocusedControl { kView, kText, kList, kOther };

enum class ControlKey { kLeft, kRight, kUp, kDown, kHome, kEnd, kPageUp, kPageDown, kCopy, kSelectAll, kOther };

// True when `focused` uses `key` itself, so that the window's command for
// it must wait. `text_selected`: the text control has a selection (Ctrl+C
// copies it; without one Ctrl+C copies the picture).
bool ControlTakesKey(FocusedControl focused, ControlKey key, bool text_selected);

// The window's commands on a letter alone (no Ctrl, no Alt), for every
// window layer to bind the same way.
enum class LetterCommand { kToggleLook };

struct LetterKey {
  char letter;  // upper case, as virtual-key codes name letters
  LetterCommand command;
};
inline constexpr LetterKey kLetterKeys[] = {
    {'R', LetterCommand::kToggleLook},  // realistic or flat
};

// The command of a letter key, either case; none for other characters.
std::optional<LetterCommand> CommandOfLetter(char letter);

}  // namespace fenwix::viewer
