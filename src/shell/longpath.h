// The extended-length form of a Windows path ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), which the wide file functions accept beyond
// MAX_PATH. Plain text work with no Windows header, so that it is tested on
// any system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fenwix::shell {

// Paths from this length on get the long form. MAX_PATH (260) counts the
// terminator; the 12 characters below it are what CreateDirectoryW keeps in
// reserve, and they leave room for a colour file's name beside the design.
inline constexpr std::size_t kLongPathFrom = 260 - 12;

namespace longpath_detail {

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

inline bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Joins the components after `root` as Win32 would before opening: either
// separator, repeated separators as one, "." dropped and ".." taking the
// previous component away (never the root). The long form skips this
// normalisation, so it is done here.
inline std::wstring Normalized(std::wstring root, std::wstring_view rest) {
  std::vector<std::wstring_view> parts;
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && IsSeparator(rest[at])) ++at;
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view part = rest.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) root += L'\\';
    root += parts[i];
  }
  return root;
}

}  // namespace longpath_detail

// Returns `path` in the extended-length form when it is a full path of
// kLongPathFrom characters or more; any other path comes back unchanged:
// short ones (the form every program understands), ones already in a
// device or long form, and relative ones (only the system knows their
// current folder; the shell hands over full paths).
inline std::wstring ExtendedLengthPath(std::wstring_view path) {
  using longpath_detail::IsDriveLetter;
  using longpath_detail::IsSeparator;
  using longpath_detail::Normalized;
  const std::wstring unchanged(path);
  if (path.size() < kLongPathFrom) return unchanged;
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
      IsSeparator(path[3])) {
    return unchanged;  // "\\?\", "\\.\" and their forward-slash spellings
  }
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    return Normalized(std::wstring(LR"(\\?\)") + path[0] + L":\\", path.substr(3));
  }
  if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    // "\\server\share\rest": server and share stay, ".." stops at the share.
    const std::wstring_view unc = path.substr(2);
    std::size_t server_end = 0;
    while (server_end < unc.size() && !IsSeparator(unc[server_end])) ++server_end;
    std::size_t share_start = server_end;
    while (share_start < unc.size() && IsSeparator(unc[share_start])) ++share_start;
    std::size_t share_end = share_start;
    while (share_end < unc.size() && !IsSeparator(unc[share_end])) ++share_end;
    if (share_start == share_end) return unchanged;  // no share: not a file path
    std::wstring root = LR"(\\?\UNC\)";
    root.append(unc.substr(0, server_end));
    root += L'\\';
    root.append(unc.substr(share_start, share_end - share_start));
    root += L'\\';
    std::wstring joined = Normalized(root, unc.substr(share_end));
    if (joined.back() == L'\\') joined.pop_back();
    return joined;
  }
  return unchanged;  // relative, drive-relative ("C:x") or rooted ("\x")
}

}  // namespace fenwix::shell
