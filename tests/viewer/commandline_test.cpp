#include "viewer/commandline.h"

#include <gtest/gtest.h>

#include <string>

namespace fenwix::viewer {
namespace {

TEST(CommandLine, TheDesignAfterTheProgram) {
  struct Case {
    const wchar_t* line;
    const wchar_t* design;
  };
  const Case cases[] = {
      // As the context menu starts it: both quoted.
      {L"\"C:\\Program Files\\Fenwix\\FENWIX.EXE\" \"C:\\My Designs\\rose.dst\"", L"C:\\My Designs\\rose.dst"},
      // Unquoted with spaces: one path, its spaces kept as they are.
      {L"FENWIX.EXE C:\\My Designs\\big  rose.dst", L"C:\\My Designs\\big  rose.dst"},
      {L"\"C:\\Program Files\\Fenwix\\FENWIX.EXE\" C:\\My Designs\\rose.dst  ", L"C:\\My Designs\\rose.dst"},
      {L"FENWIX.EXE\tC:/designs/rose.dst", L"C:/designs/rose.dst"},
      // A quoted argument ends at its quote; an unclosed one takes the rest.
      {L"FENWIX.EXE \"C:\\a b.dst\" ignored", L"C:\\a b.dst"},
      {L"FENWIX.EXE \"C:\\a b.dst", L"C:\\a b.dst"},
      // Nothing to open.
      {L"FENWIX.EXE", L""},
      {L"\"C:\\Program Files\\Fenwix\\FENWIX.EXE\"   ", L""},
      {L"", L""},
      {L"\"unclosed program name", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesignArgument(c.line), c.design) << std::wstring(c.line).size();
  }
}

}  // namespace
}  // namespace fenwix::viewer
