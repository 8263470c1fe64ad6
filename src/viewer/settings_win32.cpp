/*
 * Keeps the viewer's look and background as two REG_SZ values under
 * HKEY_CURRENT_USER\kSettingsKey. ReadText turns a missing, wrong-typed or too-long value into an
 * empty string, and look.h's conversions decide what that means. Writing creates the key when
 * needed and stores both values.
 */
#include "viewer/settings_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace fenwix::viewer {

namespace {

constexpr wchar_t kLookValue[] = L"Look";
constexpr wchar_t kBackgroundValue[] = L"Background";
// Longer texts are no setting of ours.
constexpr DWORD kMaxText = 32;

std::string ReadText(const wchar_t* value) {
  wchar_t text[kMaxText + 1] = {};
  // The size is given in bytes and keeps one wchar_t back, so the zeroed buffer always ends in a
  // terminator. A longer stored value makes RegGetValueW fail, and this returns empty.
  DWORD size = sizeof text - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return {};
  }
  // Only ASCII is ours; anything else reads as an unknown setting.
  std::string narrow;
  for (const wchar_t* c = text; *c != 0; ++c) narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
  return narrow;
}

bool WriteText(HKEY key, const wchar_t* value, const std::string& text) {
  const std::wstring wide(text.begin(), text.end());
  return ::RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

ViewerLook ReadViewerLook() {
  ViewerLook look;
  // An empty read leaves the default look. The background text is passed on even when empty, so
  // BackgroundFromText decides that case.
  if (const std::string text = ReadText(kLookValue); !text.empty()) look.look = LookFromText(text);
  BackgroundFromText(ReadText(kBackgroundValue), look);
  return look;
}

bool WriteViewerLook(const ViewerLook& look) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The background is not written when the look fails. The key is closed either way.
  const bool written = WriteText(key, kLookValue, LookText(look.look)) &&
                       WriteText(key, kBackgroundValue, BackgroundText(look));
  ::RegCloseKey(key);
  return written;
}

}  // namespace fenwix::viewer
