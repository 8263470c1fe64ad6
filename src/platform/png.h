// Writes a surface as a 24-bit PNG.
#pragma once

#include <filesystem>

#include "platform/surface.h"

namespace fenwix {

// Throws IoError when the file cannot be written completely.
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
