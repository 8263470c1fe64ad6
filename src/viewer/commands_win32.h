// FENWIX.EXE's menu and keys, built from the shared command table: the
// portable key texts turned into virtual keys, and each command's
// resource identifier.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/commands.h"

namespace fenwix::viewer {

// The menu identifier of a command (resource.h's numbers, which the tests post).
WORD CommandId(Command command);
std::optional<Command> CommandOfId(WORD id);

// Every key combination that brings a portable key text on this keyboard:
// "+" is Shift and the = key, and the number pad's +. Empty when the
// keyboard has no such key.
std::vector<ACCEL> WindowsKeys(std::string_view key, WORD id);

// A key as Windows menus show it: "Page Down" for "PgDown".
std::wstring KeyMenuText(std::string_view key);

// The menu bar, each entry with its first key; owned by the window it is set on.
HMENU CreateCommandMenu();
// Every key of every command; the caller destroys it.
HACCEL CreateCommandKeys();

}  // namespace fenwix::viewer
