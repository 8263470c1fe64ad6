// The JSON summary of one preview, shared by fenwix-preview and fenwix-catalog.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/preview.h"

namespace fenwix::app {

// "#rrggbb"
std::string HexColor(Colorref color);

// The menu's three lines of a design: its name and either its figures or the
// two failure texts.
std::vector<std::string> MenuLines(const std::filesystem::path& design, const PreviewResult& result, bool metric);

// Why a design cannot be shown, with the system's reason where the file
// itself is the trouble ("not a readable file (Permission denied)", "no such
// file (a broken symbolic link)"); empty on success. Names no path: the
// caller puts the path as given in front, once.
std::string FailureText(const std::filesystem::path& design, const PreviewResult& result);

// The keys: file, ok, format, lines, width, height, min_x, max_x, min_y,
// max_y, stitches, thread_changes, colors, background, threads, blocks (the
// thread sequence: color, stitches, and name where known), color_source and
// error (null on success, otherwise FailureText).
nlohmann::json DesignJson(const std::filesystem::path& design, const PreviewResult& result,
                          const std::vector<std::string>& lines);

}  // namespace fenwix::app
