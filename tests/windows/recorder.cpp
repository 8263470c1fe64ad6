// A stand-in for the main application FENWIX.EXE: records how it was started
// in the file named by FENWIX_RECORD, so the end-to-end test can see what the
// context menu launched. UTF-16 lines: the command line, the current folder,
// and the window state asked for (-1 when none was).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

int main() {
  wchar_t target[MAX_PATH * 4];
  const DWORD length = ::GetEnvironmentVariableW(L"FENWIX_RECORD", target, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 2;
  const std::wstring record(target);
  const std::wstring partial = record + L".part";
  wchar_t folder[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
  const std::wstring text =
      std::wstring(::GetCommandLineW()) + L"\n" + folder + L"\n" + std::to_wstring(show);
  const wchar_t* line = text.c_str();
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(::lstrlenW(line) * sizeof(wchar_t));
  const bool ok = ::WriteFile(file, line, bytes, &written, nullptr) && written == bytes;
  ::CloseHandle(file);
  // Appears whole or not at all for the waiting test.
  return ok && ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
