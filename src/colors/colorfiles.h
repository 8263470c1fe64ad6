// Colour files beside a design: ".edr" (binary), ".txt" and ".col" (text).
//
// A colour file is named like its design with the extension replaced, and is
// found whatever the case of that extension, as on Windows, also on
// case-sensitive file systems. Only a bounded head of a colour file is ever
// read, so a huge file costs neither memory nor time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "colors/threadcolors.h"

namespace fenwix {

// An ".edr" file holds at most 254 slot values and a background value.
inline constexpr std::size_t kEdrTableBytes = 4 * kThreadSlots;  // 1016
inline constexpr std::size_t kEdrFileBytes = kEdrTableBytes + 4;
// Text colour files are read no further than this: a real one is a few
// kilobytes, and a large text beside a design is not a colour file.
inline constexpr std::uint64_t kMaxColorTextBytes = 1 << 20;

// The design path with the part of its file name from the last dot on
// replaced by `extension` (appended when the name has no dot).
std::filesystem::path CompanionPath(const std::filesystem::path& design, std::string_view extension);

// The existing companion file with that extension (lower case, with its dot),
// whatever the case of the extension on disk: the exact name when it exists,
// otherwise the first matching name in byte order. Only regular files count.
std::optional<std::filesystem::path> FindCompanion(const std::filesystem::path& design,
                                                   std::string_view extension);

// A number of the text forms: decimal, optionally preceded by spaces and a
// sign; a "$", "x" or "0x" prefix (x in either case) makes it hexadecimal.
// Any other character, also a trailing space, makes it invalid, and so does a
// value beyond 32 bits.
std::optional<std::int32_t> ParseColorNumber(std::string_view text);

// Reads an ".edr" (any extension but ".txt") or ".txt" colour file into the
// state. True when the file was taken: always for the binary form, for text
// when at least one line applied.
bool ReadColorFile(const std::filesystem::path& path, ColorState& state);

// Applies one line of a ".txt" colour file ("Needle n,name,r,g,b" or a line
// containing "Background"); true when it applied.
bool ParseColorLine(std::string_view line, ColorState& state);

// Applies one line of a ".col" file ("name,r,g,b") to slot `counter` and
// advances the counter; an invalid line is ignored and the counter stays.
bool ParseColLine(std::string_view line, ColorState& state, int& counter);

// Reads a ".col" file: its first line is not read, every valid later line
// gives the next slot from 1 on. The other slots and the background stay.
void ReadColFile(const std::filesystem::path& path, ColorState& state);

}  // namespace fenwix
