#include "catalog/catalog.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "catalog/jobs.h"
#include "catalog/library.h"
#include "catalog/page.h"
#include "platform/file.h"
#include "designjson.h"
#include "formats/formattable.h"

namespace fenwix::catalog {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRecordsName = "designs.jsonl";
constexpr const char* kPageName = "index.html";
constexpr const char* kThumbFolder = "thumbs";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::string_view kPartialSuffix = ".part";
constexpr std::size_t kKeyLength = 16;

// Names with bytes that are not UTF-8 are stored with U+FFFD in their place.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string ThumbnailOf(const DesignFile& design) {
  return std::string(kThumbFolder) + "/" + PathKey(design.path) + std::string(kPngSuffix);
}

// What must stay the same for a design's earlier record to be kept. The key
// identifies the path exactly even when the stored path lost bytes.
json StampOf(const DesignFile& design, int size) {
  json companions = json::array();
  for (const Companion& c : design.companions) companions.push_back({c.name, c.stamp.size, c.stamp.mtime_ns});
  return {{"key", PathKey(design.path)},
          {"size", design.stamp.size},
          {"mtime_ns", design.stamp.mtime_ns},
          {"companions", companions},
          {"thumbnail_size", size}};
}

// Records of the last run by path key; lines that do not parse are dropped.
std::unordered_map<std::string, json> ReadRecords(const fs::path& file) {
  std::unordered_map<std::string, json> records;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    json record = json::parse(line, nullptr, false);
    if (!record.is_object() || !record.contains("stamp") || !record["stamp"].is_object()) continue;
    const json& key = record["stamp"]["key"];
    if (key.is_string()) records[key.get<std::string>()] = std::move(record);
  }
  return records;
}

// The earlier record when nothing it depends on changed.
const json* Unchanged(const std::unordered_map<std::string, json>& old, const DesignFile& design, int size,
                      const fs::path& out_dir) {
  const auto it = old.find(PathKey(design.path));
  if (it == old.end()) return nullptr;
  const json& record = it->second;
  if (Dump(record.value("stamp", json())) != Dump(StampOf(design, size))) return nullptr;
  if (Dump(record.value("path", json())) != Dump(json(design.path.string()))) return nullptr;
  if (!record.value("error", json()).is_null()) return &record;
  std::error_code ec;
  return fs::is_regular_file(out_dir / ThumbnailOf(design), ec) ? &record : nullptr;
}

json RecordOf(const DesignFile& design, const PreviewResult& result, int size) {
  json record = app::DesignJson(design.path, result, app::MenuLines(design.path, result, true));
  record["path"] = design.path.string();
  record["thumbnail"] = result.ok ? json(ThumbnailOf(design)) : json(nullptr);
  record["stamp"] = StampOf(design, size);
  return record;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The format's usual name: its extension in capitals.
std::string FormatName(const json& record, const DesignFile& design) {
  const json& code = record.value("format", json());
  if (code.is_number_integer()) {
    if (const DesignFormat* format = FindDesignFormat(static_cast<FormatCode>(code.get<int>()))) {
      return Upper(std::string(format->extension));
    }
  }
  const std::string extension = DesignExtension(design.path);
  return extension.empty() ? "?" : Upper(extension.substr(1));
}

template <typename T>
T Number(const json& record, const char* key) {
  const json& value = record.value(key, json());
  return value.is_number() ? value.get<T>() : T{};
}

std::string Text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

Card CardOf(const json& record, const DesignFile& design) {
  Card card;
  card.name = design.path.filename().native();
  card.folder = design.folder;
  card.thumbnail = Text(record.value("thumbnail", json()));
  card.format = FormatName(record, design);
  card.width = Number<std::int32_t>(record, "width");
  card.height = Number<std::int32_t>(record, "height");
  card.stitches = Number<std::int64_t>(record, "stitches");
  card.thread_changes = Number<std::int64_t>(record, "thread_changes");
  for (const json& color : record.value("threads", json::array())) card.threads.push_back(Text(color));
  const json& blocks = record.value("blocks", json());
  if (blocks.is_array()) {
    for (const json& block : blocks) {
      if (!block.is_object()) continue;
      card.blocks.push_back(
          CardBlock{Text(block.value("color", json())), Number<std::int64_t>(block, "stitches"),
                    Text(block.value("name", json()))});
    }
  }
  card.color_source = Text(record.value("color_source", json()));
  card.background = Text(record.value("background", json()));
  return card;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// Sorted as people read names: letters without regard to case, then folder.
bool ByName(const Card& a, const Card& b) {
  const std::string na = Upper(a.name), nb = Upper(b.name);
  return na != nb ? na < nb : a.folder < b.folder;
}

// Writes through a temporary name, so a reader never sees half a file.
template <typename Writer>
void WriteWhole(const fs::path& path, Writer&& write) {
  fs::path partial = path;
  partial += kPartialSuffix;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw CatalogError("cannot write " + partial.string());
    write(out);
    out.flush();
    if (!out) throw CatalogError("cannot write " + partial.string());
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) throw CatalogError("cannot write " + path.string() + ": " + ec.message());
}

// Removes pictures of designs that are gone or can no longer be shown, and
// pieces left by an interrupted run; nothing else in the folder is touched.
void RemoveStaleThumbnails(const fs::path& folder, const std::unordered_set<std::string>& keep) {
  auto ours = [](const std::string& name) {
    std::string_view rest(name);
    if (rest.size() < kKeyLength) return false;
    if (!std::all_of(rest.begin(), rest.begin() + kKeyLength,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
      return false;
    }
    rest.remove_prefix(kKeyLength);
    if (!rest.starts_with(kPngSuffix)) return false;
    rest.remove_prefix(kPngSuffix.size());
    return rest.empty() || rest == kPartialSuffix;
  };
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (ours(name) && !keep.contains(std::string(kThumbFolder) + "/" + name)) stale.push_back(it->path());
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

}  // namespace

Summary BuildCatalog(const Options& options, std::ostream& log, Progress::Style style) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path& out_dir = options.out_dir;
  std::error_code ec;
  fs::create_directories(out_dir / kThumbFolder, ec);
  if (ec) throw CatalogError("cannot create " + (out_dir / kThumbFolder).string() + ": " + ec.message());

  std::vector<std::string> problems;
  const std::vector<DesignFile> designs = FindDesigns(options.roots, problems);
  for (const std::string& problem : problems) log << "fenwix-catalog: " << problem << "\n";

  // Keep what did not change; preview the rest.
  const std::unordered_map<std::string, json> old = ReadRecords(out_dir / kRecordsName);
  std::vector<json> records(designs.size());
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    if (const json* kept = Unchanged(old, designs[i], options.size, out_dir)) {
      records[i] = *kept;
    } else {
      todo.push_back(i);
    }
  }
  // Largest first, so no big design is left to run alone at the end.
  std::stable_sort(todo.begin(), todo.end(),
                   [&](std::size_t a, std::size_t b) { return designs[a].stamp.size > designs[b].stamp.size; });
  log << "fenwix-catalog: " << designs.size() << " designs, " << designs.size() - todo.size() << " unchanged, "
      << todo.size() << " to preview\n";

  const int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Progress progress(log, todo.size(), style);
  try {
    RunParallel(todo.size(), jobs, [&](std::size_t n) {
      const std::size_t i = todo[n];
      const DesignFile& design = designs[i];
      const PreviewResult result =
          WriteThumbnail(design.path, options.size, out_dir / ThumbnailOf(design));
      records[i] = RecordOf(designs[i], result, options.size);
      progress.Advance();
    });
  } catch (const IoError& e) {
    progress.Finish();
    throw CatalogError(std::string("cannot write a thumbnail: ") + e.what());
  }
  progress.Finish();

  Summary summary;
  summary.designs = designs.size();
  summary.previewed = todo.size();
  Page page;
  page.made = NowText();
  std::unordered_set<std::string> thumbnails;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const json& record = records[i];
    const json& error = record.value("error", json());
    if (error.is_null()) {
      ++summary.shown;
      page.cards.push_back(CardOf(record, designs[i]));
      thumbnails.insert(page.cards.back().thumbnail);
    } else {
      ++summary.failed;
      page.failed.push_back({designs[i].path.filename().native(), designs[i].folder, Text(error)});
    }
  }
  std::stable_sort(page.cards.begin(), page.cards.end(), ByName);

  WriteWhole(out_dir / kRecordsName, [&](std::ostream& out) {
    for (const json& record : records) out << Dump(record) << "\n";
  });
  WriteWhole(out_dir / kPageName, [&](std::ostream& out) { WritePage(out, page); });
  RemoveStaleThumbnails(out_dir / kThumbFolder, thumbnails);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace fenwix::catalog
