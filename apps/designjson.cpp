#include "designjson.h"

#include <cstdio>

#include "preview/menutext.h"

namespace fenwix::app {

std::string HexColor(Colorref c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

std::vector<std::string> MenuLines(const std::filesystem::path& design, const PreviewResult& result, bool metric) {
  const std::string name = DisplayFileName(design);
  if (!result.ok) return {name, std::string(kCannotDisplayText), std::string(kProbablyCorruptText)};
  return {name, SizeLine(result.output.info, metric), ColorLine(result.output.info)};
}

nlohmann::json DesignJson(const std::filesystem::path& design, const PreviewResult& result,
                          const std::vector<std::string>& lines) {
  using nlohmann::json;
  const PreviewOutput& out = result.output;
  const DesignInfo& info = out.info;
  json j;
  j["file"] = design.string();
  j["ok"] = result.ok;
  j["format"] = out.format == FormatCode::kNone ? json(nullptr) : json(static_cast<int>(out.format));
  j["lines"] = lines;
  auto figure = [&](auto v) { return result.ok ? json(v) : json(nullptr); };
  j["width"] = figure(info.Width());
  j["height"] = figure(info.Height());
  j["min_x"] = figure(info.MinX);
  j["max_x"] = figure(info.MaxX);
  j["min_y"] = figure(info.MinY);
  j["max_y"] = figure(info.MaxY);
  j["stitches"] = figure(info.StitchCount);
  j["thread_changes"] = figure(info.ThreadChanges);
  j["colors"] = figure(info.DistinctColors);
  j["background"] = result.ok ? json(HexColor(out.background)) : json(nullptr);
  json threads = json::array();
  if (result.ok) {
    for (Colorref c : info.UsedColors) threads.push_back(HexColor(c));
  }
  j["threads"] = threads;
  json blocks = json::array();
  if (result.ok) {
    for (const ThreadBlock& b : info.Blocks) {
      json block{{"color", HexColor(b.color)}, {"stitches", b.stitches}};
      if (!b.name.empty()) block["name"] = b.name;
      blocks.push_back(std::move(block));
    }
  }
  j["blocks"] = blocks;
  j["color_source"] = result.ok ? json(std::string(ColorSourceName(out.color_source))) : json(nullptr);
  j["error"] = result.ok ? json(nullptr) : json(FailureMessage(result));
  return j;
}

}  // namespace fenwix::app
