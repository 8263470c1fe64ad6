// A stand-in for the main application FENWIX.EXE: records the command line
// it was started with (UTF-16) in the file named by FENWIX_RECORD, so the
// end-to-end test can see what the context menu launched.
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
  const wchar_t* line = ::GetCommandLineW();
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(::lstrlenW(line) * sizeof(wchar_t));
  const bool ok = ::WriteFile(file, line, bytes, &written, nullptr) && written == bytes;
  ::CloseHandle(file);
  // Appears whole or not at all for the waiting test.
  return ok && ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
