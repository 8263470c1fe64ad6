// What the COM server shares with the objects it serves: the module handle,
// the object count for DllCanUnloadNow, and the identifiers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fenwix::shell {

// {18D7FD25-4D7C-11D6-AB9F-8FE66DD3F034}
inline constexpr CLSID kContextMenuClsid = {
    0x18D7FD25, 0x4D7C, 0x11D6, {0xAB, 0x9F, 0x8F, 0xE6, 0x6D, 0xD3, 0xF0, 0x34}};
// {75E291A0-1AE7-46F4-9534-B6F176C4334C}
inline constexpr CLSID kThumbnailProviderClsid = {
    0x75E291A0, 0x1AE7, 0x46F4, {0x95, 0x34, 0xB6, 0xF1, 0x76, 0xC4, 0x33, 0x4C}};
// {5F3669DB-0CCA-4903-8A28-49AB67E0E540}
inline constexpr CLSID kInfoTipClsid = {
    0x5F3669DB, 0x0CCA, 0x4903, {0x8A, 0x28, 0x49, 0xAB, 0x67, 0xE0, 0xE5, 0x40}};
// {2D8FCEE0-4E5E-11D6-AB9F-8B6194A7D635}
inline constexpr GUID kTypeLibraryId = {
    0x2D8FCEE0, 0x4E5E, 0x11D6, {0xAB, 0x9F, 0x8B, 0x61, 0x94, 0xA7, 0xD6, 0x35}};
inline constexpr WORD kTypeLibraryMajor = 1;
inline constexpr WORD kTypeLibraryMinor = 0;
inline constexpr LCID kTypeLibraryLocale = 0x409;

inline constexpr wchar_t kThreadingModel[] = L"Apartment";

// The library's own module, set when it is loaded, and its full path (any
// length; empty when the system cannot tell).
HMODULE ServerModule();
std::wstring ServerModulePath();
// The folder of the library, where FENWIX.EXE and FENWIX.INI are; throws
// when the system cannot tell.
std::filesystem::path ServerFolder();
// FENWIX.INI in that folder, in the form the file functions take at any length.
std::filesystem::path SettingsPath();

// Counted for DllCanUnloadNow: every live handler object and every
// reference a client holds to a class factory.
void ObjectCreated();
void ObjectDestroyed();

// The engine's texts are ASCII; UTF-8 keeps any other text whole.
std::wstring Widen(std::string_view text);

}  // namespace fenwix::shell
