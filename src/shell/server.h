// What the COM server shares with the objects it serves: the module handle,
// the object count for DllCanUnloadNow, and the identifiers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace fenwix::shell {

// {18D7FD25-4D7C-11D6-AB9F-8FE66DD3F034}
inline constexpr CLSID kContextMenuClsid = {
    0x18D7FD25, 0x4D7C, 0x11D6, {0xAB, 0x9F, 0x8F, 0xE6, 0x6D, 0xD3, 0xF0, 0x34}};
// {2D8FCEE0-4E5E-11D6-AB9F-8B6194A7D635}
inline constexpr GUID kTypeLibraryId = {
    0x2D8FCEE0, 0x4E5E, 0x11D6, {0xAB, 0x9F, 0x8B, 0x61, 0x94, 0xA7, 0xD6, 0x35}};
inline constexpr WORD kTypeLibraryMajor = 1;
inline constexpr WORD kTypeLibraryMinor = 0;
inline constexpr LCID kTypeLibraryLocale = 0x409;

inline constexpr wchar_t kClassName[] = L"FenwixContextMenu";
inline constexpr wchar_t kClassDescription[] = L"Fenwix Context Menu Interface";
inline constexpr wchar_t kThreadingModel[] = L"Apartment";

// The library's own module, set when it is loaded, and its full path (any
// length; empty when the system cannot tell).
HMODULE ServerModule();
std::wstring ServerModulePath();

// Counted for DllCanUnloadNow: every live handler object.
void ObjectCreated();
void ObjectDestroyed();

}  // namespace fenwix::shell
