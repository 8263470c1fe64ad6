/*
 * Turns the result of previewing one design into the texts and JSON that are reported for it.
 * MenuLines gives the design's name, followed either by its size and colour lines or by the two
 * fixed failure texts. FailureText asks the operating system why the path cannot be read when the
 * engine reports a missing or unreadable file; for other failures it uses the engine's own
 * message. DesignJson always writes the same keys and sets each figure to null when the preview
 * failed.
 */
#include "designjson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "preview/menutext.h"

namespace fenwix::app {

// Eight bytes hold '#', six hex digits and the terminator; red 255, green 128, blue 0 gives
// "#ff8000".
std::string HexColor(Colorref c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

// Always three lines; `metric` only chooses the units of the size line.
std::vector<std::string> MenuLines(const std::filesystem::path& design, const PreviewResult& result, bool metric) {
  const std::string name = DisplayFileName(design);
  if (!result.ok) return {name, std::string(kCannotDisplayText), std::string(kProbablyCorruptText)};
  return {name, SizeLine(result.output.info, metric), ColorLine(result.output.info)};
}

namespace {

// What kind of thing stands where a design file was expected, or why it
// cannot be opened; empty when nothing more can be said.
std::string SystemReason(const std::filesystem::path& design) {
  // stat follows symbolic links, so when it fails, lstat checks whether the path itself is a link
  // whose target is gone; a plain ENOENT gives nothing more to add.
  struct stat st {};
  if (::stat(design.c_str(), &st) != 0) {
    const int error = errno;
    if (::lstat(design.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "a broken symbolic link";
    return error == ENOENT ? std::string() : std::strerror(error);
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  // Only tests whether reading is allowed; the descriptor is closed at once, and success adds no
  // reason.
  const int fd = ::open(design.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

}  // namespace

std::string FailureText(const std::filesystem::path& design, const PreviewResult& result) {
  if (result.ok) return {};
  if (result.reason == FailureReason::kNoSuchFile || result.reason == FailureReason::kUnreadable) {
    // The engine's detail repeats the path; the system's reason says it all.
    const std::string reason = SystemReason(design);
    std::string text(FailureReasonText(result.reason));
    if (!reason.empty()) return text + " (" + reason + ")";
    // The file opens now, so an unreadable design gets a generic reason rather than none.
    if (result.reason == FailureReason::kUnreadable) return text + " (read failed)";
    return text;
  }
  return FailureMessage(result);
}

nlohmann::json DesignJson(const std::filesystem::path& design, const PreviewResult& result,
                          const std::vector<std::string>& lines) {
  using nlohmann::json;
  const PreviewOutput& out = result.output;
  const DesignInfo& info = out.info;
  json j;
  j["file"] = design.string();
  j["ok"] = result.ok;
  // Null for kNone, otherwise the format's integer code.
  j["format"] = out.format == FormatCode::kNone ? json(nullptr) : json(static_cast<int>(out.format));
  j["lines"] = lines;
  // On failure every figure is null, so a failed design still carries every key.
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
      // The name key appears only when the block has a name.
      if (!b.name.empty()) block["name"] = b.name;
      blocks.push_back(std::move(block));
    }
  }
  j["blocks"] = blocks;
  j["color_source"] = result.ok ? json(std::string(ColorSourceName(out.color_source))) : json(nullptr);
  j["error"] = result.ok ? json(nullptr) : json(FailureText(design, result));
  return j;
}

}  // namespace fenwix::app
