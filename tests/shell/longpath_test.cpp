#include "shell/longpath.h"

#include <gtest/gtest.h>

#include <string>

namespace fenwix::shell {
namespace {

// A folder name that brings a path well past MAX_PATH.
const std::wstring kLong(300, L'd');

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct LongPathCase {
  std::wstring path;
  std::wstring want;
};

TEST(ExtendedLengthPath, LongFullPathsGetTheLongForm) {
  const LongPathCase cases[] = {
      {L"C:\\" + kLong + L"\\rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"c:\\" + kLong + L"\\rose.dst", L"\\\\?\\c:\\" + kLong + L"\\rose.dst"},
      // The long form takes names literally: separators, "." and ".." are
      // resolved first, as the system would for the short form.
      {L"C:/" + kLong + L"/rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"C:\\\\" + kLong + L"\\\\\\rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"C:\\" + kLong + L"\\.\\rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"C:\\" + kLong + L"\\sub\\..\\rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"C:\\..\\..\\" + kLong + L"\\rose.dst", L"\\\\?\\C:\\" + kLong + L"\\rose.dst"},
      {L"C:\\" + kLong + L"\\", L"\\\\?\\C:\\" + kLong},
      // Names outside ASCII pass through as they are.
      {L"D:\\" + kLong + L"\\\u0446\u0432\u0435\u0442\u043e\u043a_\u82b1.dst",
       L"\\\\?\\D:\\" + kLong + L"\\\u0446\u0432\u0435\u0442\u043e\u043a_\u82b1.dst"},
      // A network share: server and share stay, ".." stops at the share.
      {L"\\\\server\\share\\" + kLong + L"\\rose.dst", L"\\\\?\\UNC\\server\\share\\" + kLong + L"\\rose.dst"},
      {L"//server/share/" + kLong + L"/rose.dst", L"\\\\?\\UNC\\server\\share\\" + kLong + L"\\rose.dst"},
      {L"\\\\server\\share\\..\\..\\" + kLong + L"\\rose.dst",
       L"\\\\?\\UNC\\server\\share\\" + kLong + L"\\rose.dst"},
  };
  for (const LongPathCase& c : cases) EXPECT_EQ(Narrow(ExtendedLengthPath(c.path)), Narrow(c.want)) << Narrow(c.path);
}

TEST(ExtendedLengthPath, OtherPathsStayAsTheyAre) {
  const std::wstring unchanged[] = {
      L"C:\\designs\\rose.dst",  // short: every program understands it
      L"C:/designs/../rose.dst",
      L"\\\\server\\share\\rose.dst",
      L"",
      L"\\\\?\\C:\\" + kLong + L"\\rose.dst",  // already long
      L"\\\\?\\UNC\\server\\share\\" + kLong + L"\\rose.dst",
      L"\\\\.\\C:\\" + kLong + L"\\rose.dst",  // a device path
      kLong + L"\\rose.dst",                 // relative
      L"C:" + kLong + L"\\rose.dst",         // relative to drive C's current folder
      L"\\" + kLong + L"\\rose.dst",         // relative to the current drive
      L"\\\\" + kLong,                       // a server without a share
  };
  for (const std::wstring& path : unchanged) EXPECT_EQ(Narrow(ExtendedLengthPath(path)), Narrow(path));
}

TEST(ExtendedLengthPath, TheLongFormStartsAtTheLimit) {
  // "C:\" and a name: one character short of the limit, and at it.
  const std::wstring below = L"C:\\" + std::wstring(kLongPathFrom - 4, L'n');
  const std::wstring at = below + L"n";
  ASSERT_EQ(at.size(), kLongPathFrom);
  EXPECT_EQ(Narrow(ExtendedLengthPath(below)), Narrow(below));
  EXPECT_EQ(Narrow(ExtendedLengthPath(at)), Narrow(L"\\\\?\\" + at));
}

}  // namespace
}  // namespace fenwix::shell
