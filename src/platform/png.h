// Writes a surface as a 24-bit PNG.
#pragma once

#include <filesystem>

#include "platform/surface.h"

namespace fenwix {

// Throws IoError when the file cannot be written completely.
void WritePng(const Surface& surface, const std::filesystem::path& path);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped) into a surface; for tests and
// tools. Throws IoError on any problem.
Surface ReadPng(const std::filesystem::path& path);

}  // namespace fenwix
