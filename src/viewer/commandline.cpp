#include "viewer/commandline.h"

namespace fenwix::viewer {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring DesignArgument(std::wstring_view line) {
  // The program's name: quoted, or up to the first blank (as the system
  // reads it, with no escapes).
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t closing = line.find(L'"', 1);
    at = closing == std::wstring_view::npos ? line.size() : closing + 1;
  }
  while (at < line.size() && !IsBlank(line[at])) ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::wstring_view rest = line.substr(at);
  if (!rest.empty() && rest[0] == L'"') {
    const std::size_t closing = rest.find(L'"', 1);
    return std::wstring(rest.substr(1, closing == std::wstring_view::npos ? std::wstring_view::npos : closing - 1));
  }
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  return std::wstring(rest);
}

}  // namespace fenwix::viewer
