// Encodes pictures as PNG, and writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/surface.h"

namespace fenwix {

// The PNG file's bytes of a surface (24-bit) or of an RGBA picture (8-bit
// RGBA). Nothing is printed; an encoder failure throws std::exception. Where
// the bytes go, and what a failed write says, is the caller's: the programs
// write them through a temporary file beside the target.
std::vector<std::uint8_t> EncodePng(const Surface& surface);
std::vector<std::uint8_t> EncodeRgbaPng(const RgbaImage& image);

// Writes a surface as a 24-bit PNG. Throws IoError when the file cannot be
// written completely.
void WritePng(const Surface& surface, const std::filesystem::path& path);

// Writes the picture as an 8-bit RGBA PNG. Throws IoError when the file
// cannot be written completely.
void WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped) into a surface; for tests and
// tools. Throws IoError on any problem.
Surface ReadPng(const std::filesystem::path& path);
// Reads any PNG as 8-bit RGBA (straight alpha); for tests and tools.
RgbaImage ReadRgbaPng(const std::filesystem::path& path);

}  // namespace fenwix
