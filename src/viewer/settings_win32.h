// The viewer's choices kept per user in the registry, never beside the
// program (which may sit in a folder the user cannot write).
#pragma once

#include "viewer/look.h"

namespace fenwix::viewer {

// HKEY_CURRENT_USER\<kSettingsKey>; Setup's uninstaller removes it.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Fenwix\\Viewer";

// The stored look and background; the defaults where none are stored.
ViewerLook ReadViewerLook();
// False when the registry refuses (the choice still holds for this window).
bool WriteViewerLook(const ViewerLook& look);

}  // namespace fenwix::viewer
