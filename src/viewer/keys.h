// Which keys belong to the control that has the focus rather than to the
// window's commands: the arrows, Home and End move in the facts and the
// thread list, and Ctrl+C copies the facts' selected text, before any
// command of the same key (pan, start and end of the player, copy picture)
// sees them. Plain rules, shared by every window layer and tested everywhere.
#pragma once

namespace fenwix::viewer {

// The kinds of control a key can go to.
enum class FocusedControl { kView, kText, kList, kOther };

enum class ControlKey { kLeft, kRight, kUp, kDown, kHome, kEnd, kPageUp, kPageDown, kCopy, kSelectAll, kOther };

// True when `focused` uses `key` itself, so that the window's command for
// it must wait. `text_selected`: the text control has a selection (Ctrl+C
// copies it; without one Ctrl+C copies the picture).
bool ControlTakesKey(FocusedControl focused, ControlKey key, bool text_selected);

}  // namespace fenwix::viewer
