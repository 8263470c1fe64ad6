// Files the programs write: whole or not at all, and a failed write says
// which file and why, in one form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fenwix::app {

// A file could not be written; what() is the whole line to show.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "cannot write PATH: REASON", REASON being the system's text for errno
// `error_number`. Every write error of both programs is said this way.
std::string CannotWrite(const std::filesystem::path& path, int error_number);

// Writes the bytes to `target` through a new temporary file beside it,
// renamed over the target once whole: a reader, or a failure (full disk,
// interruption), never leaves a partial target, and a target that was there
// stays as it was until the new one replaces it. On failure the temporary
// file is removed and WriteError is thrown. The new file's mode follows the
// umask, as a plain create would. An existing empty file is the exception:
// it is filled in place (and emptied again on failure), because a
// thumbnailer host reads the picture back through the descriptor of the
// empty file it made.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view text);

// True for the names of those temporary files (".NAME.XXXXXXXX.part"), so
// that leftovers of a run that was killed can be recognised and removed.
bool IsTemporaryName(std::string_view name);

}  // namespace fenwix::app
