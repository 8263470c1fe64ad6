#include "catalog/catalog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "catalog/jobs.h"
#include "catalog/page.h"
#include "designjson.h"
#include "formats/formattable.h"
#include "outputfile.h"
#include "platform/file.h"

namespace fenwix::catalog {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = CatalogError::Kind;

constexpr const char* kRecordsName = "designs.jsonl";
constexpr const char* kPageName = "index.html";
constexpr const char* kThumbFolder = "thumbs";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::string_view kPartialSuffix = ".part";
constexpr std::size_t kKeyLength = 16;
constexpr auto kLockPoll = std::chrono::milliseconds(100);

// Names with bytes that are not UTF-8 are stored with U+FFFD in their place.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A path as designs.jsonl stores it.
std::string Stored(const fs::path& path) { return json::parse(Dump(json(path.string()))).get<std::string>(); }

// What must stay the same for a design's earlier record and thumbnail to be
// kept: the design, its colour files, the thumbnail's size and the program
// that drew it. The key identifies the path exactly even when the stored
// path lost bytes.
json StampOf(const DesignFile& design, int size) {
  json companions = json::array();
  for (const Companion& c : design.companions) companions.push_back({c.name, c.stamp.size, c.stamp.mtime_ns});
  return {{"key", PathKey(design.path)},
          {"size", design.stamp.size},
          {"mtime_ns", design.stamp.mtime_ns},
          {"companions", companions},
          {"thumbnail_size", size},
          {"version", FENWIX_VERSION}};
}

// A thumbnail's name says whose it is and what it was drawn from, so a new
// picture never takes the place of one the last catalogue still shows.
std::string ThumbnailOf(const DesignFile& design, const json& stamp) {
  return std::string(kThumbFolder) + "/" + PathKey(design.path) + "-" + PathKey(Dump(stamp)) +
         std::string(kPngSuffix);
}

bool IsRecord(const json& record) {
  return record.is_object() && record.contains("stamp") && record["stamp"].is_object() &&
         record.contains("path") && record["path"].is_string();
}

// Records of the last run by path key; lines that do not parse are dropped.
std::unordered_map<std::string, json> ReadRecords(const fs::path& file) {
  std::unordered_map<std::string, json> records;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    json record = json::parse(line, nullptr, false);
    if (!IsRecord(record)) continue;
    const json& key = record["stamp"]["key"];
    if (key.is_string()) records[key.get<std::string>()] = std::move(record);
  }
  return records;
}

// The earlier record when nothing it depends on changed.
const json* Unchanged(const std::unordered_map<std::string, json>& old, const DesignFile& design, int size,
                      const fs::path& out_dir) {
  // What stands in place of a plain file is looked at again each time.
  if (!design.regular) return nullptr;
  const auto it = old.find(PathKey(design.path));
  if (it == old.end()) return nullptr;
  const json& record = it->second;
  const json stamp = StampOf(design, size);
  if (Dump(record.value("stamp", json())) != Dump(stamp)) return nullptr;
  if (Dump(record.value("path", json())) != Dump(json(design.path.string()))) return nullptr;
  if (!record.value("error", json()).is_null()) return &record;
  const std::string thumbnail = ThumbnailOf(design, stamp);
  if (record.value("thumbnail", json()) != json(thumbnail)) return nullptr;
  std::error_code ec;
  return fs::is_regular_file(out_dir / thumbnail, ec) ? &record : nullptr;
}

json RecordOf(const DesignFile& design, const PreviewResult& result, const json& stamp) {
  json record = app::DesignJson(design.path, result, app::MenuLines(design.path, result, true));
  record["path"] = design.path.string();
  record["thumbnail"] = result.ok ? json(ThumbnailOf(design, stamp)) : json(nullptr);
  record["stamp"] = stamp;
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

bool IsHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Thumbnail names of ours: "KEY-STAMP.png", and "KEY.png" of earlier
// versions, with ".part" when a run of those was cut short.
bool IsThumbnailName(std::string_view name) {
  if (name.ends_with(kPartialSuffix)) name.remove_suffix(kPartialSuffix.size());
  if (!name.ends_with(kPngSuffix)) return false;
  name.remove_suffix(kPngSuffix.size());
  if (name.size() == kKeyLength) return IsHexDigits(name);
  return name.size() == 2 * kKeyLength + 1 && name[kKeyLength] == '-' && IsHexDigits(name.substr(0, kKeyLength)) &&
         IsHexDigits(name.substr(kKeyLength + 1));
}

// Removes pictures no record names and pieces left by a run that was killed;
// nothing else in the folder is touched.
void RemoveStaleThumbnails(const fs::path& folder, const std::unordered_set<std::string>& keep) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if ((IsThumbnailName(name) && !keep.contains(std::string(kThumbFolder) + "/" + name)) ||
        app::IsTemporaryName(name)) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

// Temporary files of the page and the records left by a run that was killed.
void RemoveLeftovers(const fs::path& out_dir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(out_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (app::IsTemporaryName(name) || name == std::string(kRecordsName) + std::string(kPartialSuffix) ||
        name == std::string(kPageName) + std::string(kPartialSuffix)) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) fs::remove(path, ec);
}

// The output folder, locked for this run until the object goes: flock(2) on
// the folder itself, so nothing is left behind and the lock ends with the
// process however it ends.
class FolderLock {
 public:
  FolderLock(const fs::path& folder, bool wait, const std::atomic<bool>* stop, std::ostream& log) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw CatalogError(Kind::kCannotWrite, app::CannotWrite(folder, errno));
    bool said = false;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) throw CatalogError(Kind::kCannotWrite, "cannot lock " + folder.string() + ": " + std::strerror(errno));
      if (!wait) {
        throw CatalogError(Kind::kLocked, "another fenwix-catalog run is writing " + folder.string() +
                                              " (give --wait to wait for it)");
      }
      if (!said) log << "fenwix-catalog: waiting for another run that is writing " << folder.string() << "\n";
      said = true;
      if (stop != nullptr && *stop) throw CatalogError(Kind::kInterrupted, "interrupted while waiting; nothing was changed");
      std::this_thread::sleep_for(kLockPoll);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// A catalogue of ours: records we wrote, or our page.
bool HoldsCatalogue(const fs::path& out_dir) {
  std::error_code ec;
  const fs::path records = out_dir / kRecordsName;
  if (fs::is_regular_file(records, ec)) {
    if (fs::file_size(records, ec) == 0 && !ec) return true;  // a first run's mark, or an empty library
    std::ifstream in(records, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (IsRecord(json::parse(line, nullptr, false))) return true;
    }
  }
  std::ifstream page(out_dir / kPageName, std::ios::binary);
  std::string head(4096, '\0');
  page.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(page.gcount()));
  return head.find(std::string(kGeneratorMeta)) != std::string::npos;
}

bool IsEmptyFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::directory_iterator(folder, ec) == fs::directory_iterator() && !ec;
}

// Every PATH must name something: a typo or a drive that is not mounted
// must not pass for an empty library.
void CheckRoots(const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots) {
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0) continue;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      throw CatalogError(Kind::kNoSuchPath, "no such file or folder: " + root.string());
    }
    throw CatalogError(Kind::kNoSuchPath, "cannot read " + root.string() + ": " + std::strerror(error));
  }
}

// What this run has put into the output folder and must take away again if
// it stops before the new catalogue is complete.
class Pending {
 public:
  Pending() = default;
  void Created(fs::path path) {
    const std::lock_guard lock(mutex_);
    created_.push_back(std::move(path));
  }
  void Commit() { committed_ = true; }
  ~Pending() {
    if (committed_) return;
    std::error_code ec;
    // Newest first: files before the folders that hold them.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove(*it, ec);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

 private:
  std::mutex mutex_;
  std::vector<fs::path> created_;
  bool committed_ = false;
};

// Records of the last run that lie under folders that could not be read now.
std::vector<std::pair<DesignFile, json>> KeptUnder(const std::vector<UnreadableFolder>& unreadable,
                                                   const std::unordered_map<std::string, json>& old,
                                                   const std::unordered_set<std::string>& found) {
  std::vector<std::pair<DesignFile, json>> kept;
  for (const auto& [key, record] : old) {
    if (found.contains(key)) continue;
    const std::string path = record["path"].get<std::string>();
    for (const UnreadableFolder& folder : unreadable) {
      const std::string prefix = Stored(folder.path) + "/";
      if (!path.starts_with(prefix)) continue;
      DesignFile design;
      design.path = path;
      const std::string down = fs::path(path.substr(prefix.size())).parent_path().native();
      design.folder = down.empty() ? folder.folder : folder.folder + "/" + down;
      kept.emplace_back(std::move(design), record);
      break;
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first.path.native() < b.first.path.native(); });
  return kept;
}

}  // namespace

Summary BuildCatalog(const Options& options, std::ostream& log, Progress::Style style) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path& out_dir = options.out_dir;
  auto stopped = [&] { return options.stop != nullptr && options.stop->load(); };
  CheckRoots(options.roots);

  // The output folder: new, empty, or a catalogue of ours; then locked.
  std::error_code ec;
  const fs::file_status out_status = fs::status(out_dir, ec);
  const bool existed = fs::exists(out_status);
  if (existed && !fs::is_directory(out_status)) {
    throw CatalogError(Kind::kCannotWrite, app::CannotWrite(out_dir, ENOTDIR));
  }
  // Declared first, so that the clean-up below runs while the folder is still locked.
  std::optional<FolderLock> lock;
  Pending pending;
  std::vector<fs::path> made;
  if (!existed) {
    for (fs::path p = fs::absolute(out_dir, ec); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      made.push_back(p);
      if (p == p.parent_path()) break;
    }
    fs::create_directories(out_dir, ec);
    if (ec) throw CatalogError(Kind::kCannotWrite, "cannot create " + out_dir.string() + ": " + ec.message());
  }
  lock.emplace(out_dir, options.wait, options.stop, log);
  // Each folder made here goes again if the run stops (only once it is ours:
  // another run may have made the same folder a moment ago).
  for (auto it = made.rbegin(); it != made.rend(); ++it) pending.Created(*it);
  const bool fresh = IsEmptyFolder(out_dir);
  if (!fresh && !HoldsCatalogue(out_dir)) {
    throw CatalogError(Kind::kNotCatalogue, out_dir.string() +
                                                " holds files but no catalogue; give an empty or new folder, "
                                                "or one that fenwix-catalog wrote");
  }
  RemoveLeftovers(out_dir);
  const fs::path thumbs = out_dir / kThumbFolder;
  if (!fs::is_directory(thumbs, ec)) {
    fs::create_directory(thumbs, ec);
    if (ec) throw CatalogError(Kind::kCannotWrite, "cannot create " + thumbs.string() + ": " + ec.message());
    pending.Created(thumbs);
  }
  if (fresh) {
    // The mark of a catalogue of ours from the start, so that a run killed
    // now still finds its own folder next time.
    try {
      app::WriteFileAtomically(out_dir / kRecordsName, std::string_view());
    } catch (const app::WriteError& e) {
      throw CatalogError(Kind::kCannotWrite, e.what());
    }
    pending.Created(out_dir / kRecordsName);
  }

  Library library = FindDesigns(options.roots);
  const std::vector<DesignFile>& designs = library.designs;

  // Keep what did not change, and what lies under a folder that cannot be
  // read now; preview the rest.
  const std::unordered_map<std::string, json> old = ReadRecords(out_dir / kRecordsName);
  std::unordered_set<std::string> found;
  for (const DesignFile& design : designs) found.insert(PathKey(design.path));
  const std::vector<std::pair<DesignFile, json>> kept = KeptUnder(library.unreadable, old, found);
  if (designs.empty() && kept.empty() && !old.empty() && !options.prune) {
    throw CatalogError(Kind::kNothingFound, "found no design where the catalogue in " + out_dir.string() +
                                                " lists " + std::to_string(old.size()) +
                                                "; it was kept as it was (give --prune to empty it)");
  }
  std::vector<json> records(designs.size());
  std::vector<json> stamps(designs.size());
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    if (const json* unchanged = Unchanged(old, designs[i], options.size, out_dir)) {
      records[i] = *unchanged;
    } else {
      stamps[i] = StampOf(designs[i], options.size);
      todo.push_back(i);
    }
  }
  // Largest first, so no big design is left to run alone at the end.
  std::stable_sort(todo.begin(), todo.end(),
                   [&](std::size_t a, std::size_t b) { return designs[a].stamp.size > designs[b].stamp.size; });
  log << "fenwix-catalog: " << designs.size() << (designs.size() == 1 ? " design, " : " designs, ") << designs.size() - todo.size() << " unchanged, "
      << todo.size() << " to preview\n";

  // The pictures the last catalogue shows.
  std::unordered_set<std::string> shown_before;
  for (const auto& [key, record] : old) {
    if (record.value("thumbnail", json()).is_string()) shown_before.insert(record["thumbnail"].get<std::string>());
  }
  const int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Progress progress(log, todo.size(), style);
  try {
    std::vector<ThumbnailWriter> writers(static_cast<std::size_t>(std::max(jobs, 1)));
    RunParallel(todo.size(), jobs, [&](std::size_t n, int worker) {
      if (stopped()) return;
      const std::size_t i = todo[n];
      const DesignFile& design = designs[i];
      const std::string thumbnail = ThumbnailOf(design, stamps[i]);
      const PreviewResult result =
          writers[static_cast<std::size_t>(worker)].Write(design.path, options.size, out_dir / thumbnail);
      // A name the last catalogue shows holds the same drawing: it stays if the run stops.
      if (result.ok && !shown_before.contains(thumbnail)) pending.Created(out_dir / thumbnail);
      records[i] = RecordOf(design, result, stamps[i]);
      progress.Advance();
    });
  } catch (const app::WriteError& e) {
    progress.Finish();
    throw CatalogError(Kind::kCannotWrite, std::string(e.what()) + "; the last catalogue was kept as it was");
  }
  progress.Finish();
  if (stopped()) {
    throw CatalogError(Kind::kInterrupted,
                       old.empty() ? std::string("interrupted; nothing was written")
                                   : "interrupted; the catalogue in " + out_dir.string() + " was kept as it was (" +
                                         std::to_string(old.size()) + " designs)");
  }

  Summary summary;
  summary.designs = designs.size() + kept.size();
  summary.previewed = todo.size();
  summary.kept = kept.size();
  Page page;
  page.made = NowText();
  std::unordered_set<std::string> thumbnails;
  std::vector<json> all = records;
  std::vector<const DesignFile*> owners;
  for (const DesignFile& design : designs) owners.push_back(&design);
  for (const auto& [design, record] : kept) {
    all.push_back(record);
    owners.push_back(&design);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const json& record = all[i];
    const json& error = record.value("error", json());
    if (error.is_null()) {
      ++summary.shown;
      page.cards.push_back(CardOf(record, *owners[i]));
      thumbnails.insert(page.cards.back().thumbnail);
    } else {
      ++summary.failed;
      page.failed.push_back({owners[i]->path.filename().native(), owners[i]->folder, Text(error)});
    }
  }
  for (const UnreadableFolder& folder : library.unreadable) {
    page.unreadable.push_back({folder.folder, folder.path.native(), folder.reason});
  }
  std::stable_sort(page.cards.begin(), page.cards.end(), ByName);

  std::ostringstream lines;
  for (const json& record : all) lines << Dump(record) << "\n";
  std::ostringstream html;
  WritePage(html, page);
  try {
    app::WriteFileAtomically(out_dir / kRecordsName, lines.str());
    pending.Commit();
    app::WriteFileAtomically(out_dir / kPageName, html.str());
  } catch (const app::WriteError& e) {
    throw CatalogError(Kind::kCannotWrite, e.what());
  }
  RemoveStaleThumbnails(thumbs, thumbnails);
  summary.unreadable = std::move(library.unreadable);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace fenwix::catalog
