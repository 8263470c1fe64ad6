// The figures of one preview as JSON: the object `fenwix-preview --json`
// prints per file, which `fenwix-catalog` also stores per design.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/preview.h"

namespace fenwix {

// "#rrggbb"
std::string HexColor(Colorref color);

// Why a preview failed, in a few words for people; empty on success.
std::string FailureText(const PreviewResult& result);

// The menu's three lines for the design (sizes in millimetres or inches).
std::vector<std::string> MenuLines(const std::filesystem::path& design, const PreviewResult& result, bool metric);

// Keys: file, ok, format, lines, width, height, min_x, max_x, min_y, max_y,
// stitches, thread_changes, colors, background, threads, color_source and
// error (null on success, else FailureText). Figures are null on failure.
// Text from file names keeps its bytes: dump with error_handler_t::replace.
nlohmann::json PreviewJson(const std::filesystem::path& design, const PreviewResult& result, bool metric);

}  // namespace fenwix
