// What both Windows test programs share: text conversion, the PASS/FAIL
// lines the run scripts count, and a COM pointer that releases itself.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fenwix::wintest {

// Declared by mingw-w64 but missing from its libuuid.a.
inline constexpr IID kThumbnailProviderIid = {
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

inline std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// The checks of one test program.
struct Tally {
  int passed = 0;
  int failed = 0;
};
inline Tally tally;

// One "PASS name" or "FAIL name: why" line.
inline void Check(const std::string& name, bool ok, const std::string& why = {}) {
  if (ok) {
    ++tally.passed;
    std::printf("PASS %s\n", name.c_str());
  } else {
    ++tally.failed;
    std::printf("FAIL %s: %s\n", name.c_str(), why.empty() ? "check failed" : why.c_str());
  }
  std::fflush(stdout);
}

inline void CheckResult(const std::string& name, HRESULT got, HRESULT want) {
  Check(name, got == want, "returned " + Hex(got) + ", expected " + Hex(want));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Interface>
struct ComPtr {
  Interface* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }
  void Reset() {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
  Interface* operator->() const { return p; }
  void** Out() { return reinterpret_cast<void**>(&p); }
};

}  // namespace fenwix::wintest
