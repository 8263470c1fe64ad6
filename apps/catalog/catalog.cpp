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
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <simdjson.h>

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
namespace dom = simdjson::dom;
using Kind = CatalogError::Kind;

constexpr const char* kRecordsName = "designs.jsonl";
constexpr const char* kPageName = "index.html";
constexpr const char* kThumbFolder = "thumbs";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::string_view kPartialSuffix = ".part";
constexpr std::size_t kKeyLength = 16;
constexpr auto kLockPoll = std::chrono::milliseconds(100);
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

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

bool IsHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view StringField(dom::element object, std::string_view key) {
  std::string_view text;
  return object[key].get_string().get(text) == simdjson::SUCCESS ? text : std::string_view();
}

// Any JSON number as an integer; 0 for anything else.
std::int64_t IntegerField(dom::element object, std::string_view key) {
  dom::element value;
  if (object[key].get(value) != simdjson::SUCCESS) return 0;
  std::int64_t integer = 0;
  if (value.get_int64().get(integer) == simdjson::SUCCESS) return integer;
  std::uint64_t large = 0;
  if (value.get_uint64().get(large) == simdjson::SUCCESS) return static_cast<std::int64_t>(large);
  double real = 0;
  if (value.get_double().get(real) == simdjson::SUCCESS && real > -9e18 && real < 9e18) {
    return static_cast<std::int64_t>(real);
  }
  return 0;
}

// A record of the last run: the line as written, and what a rerun compares.
struct OldRecord {
  std::string line;
  std::string path;
  std::string thumbnail;    // empty for none
  bool failed = false;      // the design could not be shown
  bool unchanged = false;   // its stamp matches the design found now
  std::size_t position = 0;  // its line in the file, from 0
};

// Whether the stored stamp says what StampOf would say now: read field by
// field rather than written again, so that a rerun costs little per design.
bool SameStamp(dom::element stamp, const DesignFile& design, int size) {
  if (StringField(stamp, "key") != PathKey(design.path) ||
      IntegerField(stamp, "size") != static_cast<std::int64_t>(design.stamp.size) ||
      IntegerField(stamp, "mtime_ns") != design.stamp.mtime_ns || IntegerField(stamp, "thumbnail_size") != size ||
      StringField(stamp, "version") != FENWIX_VERSION) {
    return false;
  }
  dom::array companions;
  if (stamp["companions"].get_array().get(companions) != simdjson::SUCCESS ||
      companions.size() != design.companions.size()) {
    return false;
  }
  std::size_t i = 0;
  for (dom::element entry : companions) {
    const Companion& c = design.companions[i++];
    dom::array fields;
    if (entry.get_array().get(fields) != simdjson::SUCCESS || fields.size() != 3) return false;
    std::string_view name;
    std::uint64_t bytes = 0;
    std::int64_t mtime = 0;
    if (fields.at(0).get_string().get(name) != simdjson::SUCCESS || name != c.name ||
        fields.at(1).get_uint64().get(bytes) != simdjson::SUCCESS || bytes != c.stamp.size ||
        fields.at(2).get_int64().get(mtime) != simdjson::SUCCESS || mtime != c.stamp.mtime_ns) {
      return false;
    }
  }
  return true;
}

// Records of the last run by path key, each with its stamp checked against
// the design found now (`Unchanged` below); lines that do not parse are dropped.
struct OldRecords {
  std::unordered_map<std::string, OldRecord> records;
  std::size_t lines = 0;
  // The file is its records' lines and nothing else: the same records in the
  // same order make the same file again.
  bool exact = false;
};

OldRecords ReadRecords(const fs::path& file, const std::unordered_map<std::string, const DesignFile*>& found,
                       int size) {
  OldRecords old;
  std::ifstream in(file, std::ios::binary);
  dom::parser parser;
  std::string line;
  std::uintmax_t bytes = 0;
  for (; std::getline(in, line); ++old.lines) {
    bytes += line.size() + 1;
    dom::element record;
    if (parser.parse(line).get(record) != simdjson::SUCCESS || !record.is_object()) continue;
    dom::element stamp, path;
    if (record["stamp"].get(stamp) != simdjson::SUCCESS || !stamp.is_object() ||
        record["path"].get(path) != simdjson::SUCCESS || !path.is_string()) {
      continue;
    }
    const std::string key(StringField(stamp, "key"));
    if (key.empty()) continue;
    OldRecord old_record;
    old_record.position = old.lines;
    old_record.path = std::string(path.get_string().value_unsafe());
    old_record.thumbnail = std::string(StringField(record, "thumbnail"));
    dom::element error;
    old_record.failed = record["error"].get(error) != simdjson::SUCCESS || !error.is_null();
    const auto design = found.find(key);
    old_record.unchanged = design != found.end() && SameStamp(stamp, *design->second, size);
    old_record.line = std::move(line);
    old.records[key] = std::move(old_record);
    line = std::string();
  }
  std::error_code ec;
  // Every line a record of its own, the last one ended as the others.
  old.exact = old.records.size() == old.lines && bytes == fs::file_size(file, ec) && !ec;
  return old;
}

// The stored path names this design (names that are not UTF-8 are stored with U+FFFD).
bool SamePath(const std::string& stored, const fs::path& path) {
  return stored == path.native() || stored == Stored(path);
}

// The thumbnail folder's entries as the run began, read once rather than a
// picture at a time: name -> whether it is a regular file.
using Listing = std::unordered_map<std::string, bool>;

Listing ListFolder(const fs::path& folder) {
  Listing listing;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // The entry's type comes without a stat unless it is a link.
    listing.emplace(it->path().filename().native(), it->is_regular_file(type_ec));
  }
  return listing;
}

// The earlier record when nothing it depends on changed.
OldRecord* Unchanged(OldRecords& old, const DesignFile& design, const Listing& pictures) {
  // What stands in place of a plain file is looked at again each time.
  if (!design.regular) return nullptr;
  const std::string key = PathKey(design.path);
  const auto it = old.records.find(key);
  if (it == old.records.end() || !it->second.unchanged) return nullptr;
  OldRecord& record = it->second;
  if (!SamePath(record.path, design.path)) return nullptr;
  if (record.failed) return &record;
  // The picture drawn for this stamp: "thumbs/KEY-STAMP.png", still there.
  const std::string_view thumbnail = record.thumbnail;
  const std::string prefix = std::string(kThumbFolder) + "/" + key + "-";
  if (thumbnail.size() != prefix.size() + kKeyLength + kPngSuffix.size() || !thumbnail.starts_with(prefix) ||
      !thumbnail.ends_with(kPngSuffix) || !IsHexDigits(thumbnail.substr(prefix.size(), kKeyLength))) {
    return nullptr;
  }
  const auto picture = pictures.find(std::string(thumbnail.substr(std::strlen(kThumbFolder) + 1)));
  return picture != pictures.end() && picture->second ? &record : nullptr;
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
std::string FormatName(dom::element record, const DesignFile& design) {
  dom::element code;
  std::int64_t number = 0;
  if (record["format"].get(code) == simdjson::SUCCESS && code.get_int64().get(number) == simdjson::SUCCESS &&
      number >= 0 && number <= std::numeric_limits<int>::max()) {
    if (const DesignFormat* format = FindDesignFormat(static_cast<FormatCode>(number))) {
      return Upper(std::string(format->extension));
    }
  }
  const std::string extension = DesignExtension(design.path);
  return extension.empty() ? "?" : Upper(extension.substr(1));
}

Card CardOf(dom::element record, const DesignFile& design) {
  Card card;
  card.name = design.path.filename().native();
  card.folder = design.folder;
  card.thumbnail = StringField(record, "thumbnail");
  card.format = FormatName(record, design);
  card.width = static_cast<std::int32_t>(IntegerField(record, "width"));
  card.height = static_cast<std::int32_t>(IntegerField(record, "height"));
  card.stitches = IntegerField(record, "stitches");
  card.thread_changes = IntegerField(record, "thread_changes");
  card.colours = IntegerField(record, "colors");
  dom::array list;
  if (record["threads"].get_array().get(list) == simdjson::SUCCESS) {
    for (dom::element color : list) {
      std::string_view text;
      card.threads.emplace_back(color.get_string().get(text) == simdjson::SUCCESS ? text : std::string_view());
    }
  }
  if (record["blocks"].get_array().get(list) == simdjson::SUCCESS) {
    for (dom::element block : list) {
      if (!block.is_object()) continue;
      card.blocks.push_back(CardBlock{std::string(StringField(block, "color")), IntegerField(block, "stitches"),
                                      std::string(StringField(block, "name"))});
    }
  }
  card.color_source = StringField(record, "color_source");
  card.background = StringField(record, "background");
  dom::element stamp;
  if (record["stamp"].get(stamp) == simdjson::SUCCESS) {
    card.modified = IntegerField(stamp, "mtime_ns") / kNanosecondsPerSecond;
  }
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

// Sorted as people read names: letters without regard to case, then
// folder; each name put in capitals once, not once a comparison.
void SortByName(std::vector<Card>& cards) {
  std::vector<std::string> upper;
  upper.reserve(cards.size());
  for (const Card& card : cards) upper.push_back(Upper(card.name));
  std::vector<std::size_t> order(cards.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int names = upper[a].compare(upper[b]);
    return names != 0 ? names < 0 : cards[a].folder < cards[b].folder;
  });
  std::vector<Card> sorted;
  sorted.reserve(cards.size());
  for (const std::size_t i : order) sorted.push_back(std::move(cards[i]));
  cards = std::move(sorted);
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

// Removes pictures no record names and pieces left by a run that was killed
// (of those the folder held when the run began); nothing else in the folder
// is touched.
void RemoveStaleThumbnails(const fs::path& folder, const Listing& listing,
                           const std::unordered_set<std::string_view>& keep) {
  std::error_code ec;
  for (const auto& [name, regular] : listing) {
    if ((IsThumbnailName(name) && !keep.contains(name)) || app::IsTemporaryName(name)) fs::remove(folder / name, ec);
  }
}

// Temporary files of the page and the records left by a run that was killed.
void RemoveLeftovers(const fs::path& out_dir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(out_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (app::IsTemporaryName(name) || name == std::string(kRecordsName) + std::string(kPartialSuffix) ||
        name == std::string(kPageName) + std::string(kPartialSuffix) ||
        name == std::string(kDataName) + std::string(kPartialSuffix)) {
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
std::vector<std::pair<DesignFile, std::string>> KeptUnder(const std::vector<UnreadableFolder>& unreadable,
                                                          const OldRecords& old,
                                                          const std::unordered_map<std::string, const DesignFile*>& found) {
  std::vector<std::pair<DesignFile, std::string>> kept;
  for (const auto& [key, record] : old.records) {
    if (found.contains(key)) continue;
    const std::string& path = record.path;
    for (const UnreadableFolder& folder : unreadable) {
      const std::string prefix = Stored(folder.path) + "/";
      if (!path.starts_with(prefix)) continue;
      DesignFile design;
      design.path = path;
      const std::string down = fs::path(path.substr(prefix.size())).parent_path().native();
      design.folder = down.empty() ? folder.folder : folder.folder + "/" + down;
      kept.emplace_back(std::move(design), record.line);
      break;
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first.path.native() < b.first.path.native(); });
  return kept;
}

// Whether the file holds exactly these bytes, read a block at a time.
bool Holds(const fs::path& file, std::string_view text) {
  constexpr std::size_t kBlock = 1 << 20;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != text.size() || ec) return false;
  std::ifstream in(file, std::ios::binary);
  std::string block(kBlock, '\0');
  for (std::size_t at = 0; at < text.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, text.size() - at);
    if (!in.read(block.data(), static_cast<std::streamsize>(n)) || text.compare(at, n, block.data(), n) != 0) {
      return false;
    }
  }
  return true;
}

// Writes the file unless it already holds exactly this: an unchanged
// library costs a read, not a write of every record.
void WriteIfChanged(const fs::path& file, std::string_view text) {
  if (!Holds(file, text)) app::WriteFileAtomically(file, text);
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
  std::unordered_map<std::string, const DesignFile*> found;
  for (const DesignFile& design : designs) found.emplace(PathKey(design.path), &design);
  OldRecords old = ReadRecords(out_dir / kRecordsName, found, options.size);
  const Listing pictures = ListFolder(thumbs);
  const std::vector<std::pair<DesignFile, std::string>> kept = KeptUnder(library.unreadable, old, found);
  if (designs.empty() && kept.empty() && !old.records.empty() && !options.prune) {
    throw CatalogError(Kind::kNothingFound, "found no design where the catalogue in " + out_dir.string() +
                                                " lists " + std::to_string(old.records.size()) +
                                                "; it was kept as it was (give --prune to empty it)");
  }
  std::vector<std::string> records(designs.size());
  std::vector<json> stamps(designs.size());
  std::vector<std::size_t> todo;
  // Whether the records are the file's lines as they are, in their order.
  bool records_as_before = old.exact && kept.empty() && designs.size() == old.lines;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    if (OldRecord* unchanged = Unchanged(old, designs[i], pictures)) {
      records_as_before = records_as_before && unchanged->position == i;
      records[i] = std::move(unchanged->line);  // only the records of designs gone are read again
    } else {
      stamps[i] = StampOf(designs[i], options.size);
      todo.push_back(i);
      records_as_before = false;
    }
  }
  // Largest first, so no big design is left to run alone at the end.
  std::stable_sort(todo.begin(), todo.end(),
                   [&](std::size_t a, std::size_t b) { return designs[a].stamp.size > designs[b].stamp.size; });
  log << "fenwix-catalog: " << designs.size() << (designs.size() == 1 ? " design, " : " designs, ") << designs.size() - todo.size() << " unchanged, "
      << todo.size() << " to preview\n";

  // The pictures the last catalogue shows, when any design is previewed again.
  std::unordered_set<std::string_view> shown_before;
  if (!todo.empty()) {
    shown_before.reserve(old.records.size());
    for (const auto& [key, record] : old.records) {
      if (!record.thumbnail.empty()) shown_before.insert(record.thumbnail);
    }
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
      records[i] = Dump(RecordOf(design, result, stamps[i]));
      progress.Advance();
    });
  } catch (const app::WriteError& e) {
    progress.Finish();
    throw CatalogError(Kind::kCannotWrite, std::string(e.what()) + "; the last catalogue was kept as it was");
  }
  progress.Finish();
  if (stopped()) {
    throw CatalogError(Kind::kInterrupted,
                       old.records.empty() ? std::string("interrupted; nothing was written")
                                           : "interrupted; the catalogue in " + out_dir.string() +
                                                 " was kept as it was (" + std::to_string(old.records.size()) +
                                                 " designs)");
  }

  Summary summary;
  summary.designs = designs.size() + kept.size();
  summary.previewed = todo.size();
  summary.kept = kept.size();
  Page page;
  page.made = NowText();
  std::vector<std::string> all = std::move(records);
  std::vector<const DesignFile*> owners;
  for (const DesignFile& design : designs) owners.push_back(&design);
  for (const auto& [design, record] : kept) {
    all.push_back(record);
    owners.push_back(&design);
  }
  std::string lines;
  if (!records_as_before) {
    std::size_t bytes = 0;
    for (const std::string& record : all) bytes += record.size() + 1;
    lines.reserve(bytes);
    for (const std::string& record : all) {
      lines += record;
      lines += '\n';
    }
  }
  dom::parser parser;
  for (std::size_t i = 0; i < all.size(); ++i) {
    dom::element record;
    if (parser.parse(all[i]).get(record) != simdjson::SUCCESS) continue;  // ours: it always parses
    dom::element error;
    if (record["error"].get(error) == simdjson::SUCCESS && error.is_null()) {
      ++summary.shown;
      page.cards.push_back(CardOf(record, *owners[i]));
    } else {
      ++summary.failed;
      page.failed.push_back(
          {owners[i]->path.filename().native(), owners[i]->folder, std::string(StringField(record, "error"))});
    }
  }
  for (const UnreadableFolder& folder : library.unreadable) {
    page.unreadable.push_back({folder.folder, folder.path.native(), folder.reason});
  }
  SortByName(page.cards);
  // The pictures the new catalogue shows, by their names in the folder.
  const std::string folder_prefix = std::string(kThumbFolder) + "/";
  std::unordered_set<std::string_view> thumbnails;
  thumbnails.reserve(page.cards.size());
  for (const Card& card : page.cards) {
    const std::string_view thumbnail = card.thumbnail;
    if (thumbnail.starts_with(folder_prefix)) thumbnails.insert(thumbnail.substr(folder_prefix.size()));
  }

  std::ostringstream data;
  WriteData(data, page);
  std::ostringstream html;
  WritePage(html, page);
  try {
    if (!records_as_before) WriteIfChanged(out_dir / kRecordsName, lines);
    pending.Commit();
    WriteIfChanged(out_dir / kDataName, data.str());
    app::WriteFileAtomically(out_dir / kPageName, html.str());
  } catch (const app::WriteError& e) {
    throw CatalogError(Kind::kCannotWrite, e.what());
  }
  RemoveStaleThumbnails(thumbs, pictures, thumbnails);
  summary.unreadable = std::move(library.unreadable);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace fenwix::catalog
