// What the viewer's command line names, from the line as the system gives it
// (Windows' GetCommandLineW): plain text work, tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace fenwix::viewer {

// The design named after the program: the first argument when it is quoted,
// otherwise the rest of the line, so that an unquoted path with spaces
// (FENWIX.EXE C:\My Designs\rose.dst, as some tools pass it) stays one
// path. Spaces around it are dropped; "" when nothing follows the program.
std::wstring DesignArgument(std::wstring_view command_line);

}  // namespace fenwix::viewer
