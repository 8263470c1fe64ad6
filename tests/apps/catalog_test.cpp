// fenwix-catalog: escaping of names in the page, finding designs and their
// colour files, the progress output, the work pool, and whole runs (the
// records, the thumbnails, what a second run keeps, exit codes).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/jobs.h"
#include "catalog/library.h"
#include "catalog/page.h"
#include "catalog/progress.h"
#include "platform/png.h"
#include "designjson.h"
#include "support/fixtures.h"
#include "support/scratchdisk.h"

namespace fenwix::catalog {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sample designs from the source tree; the runs below rely on flower.dst having 567 stitches and
// on star.jef taking its colours from the design itself.
const fs::path kFlower = fs::path(FENWIX_SOURCE_DIR) / "samples" / "flower.dst";
const fs::path kStar = fs::path(FENWIX_SOURCE_DIR) / "samples" / "star.jef";

// Creates the parent folders first, so a test can place a sample at any depth; overwriting lets
// one path be written more than once.
void Copy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Like Copy, makes the folders before writing, so broken or empty designs can sit in nested
// folders.
void WriteBytes(const fs::path& path, const test::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  test::WriteFile(path, bytes);
}

void WriteText(const fs::path& path, const std::string& text) { WriteBytes(path, test::Text(text)); }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// --wait test relies on while the error file does not exist yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Moves a file's modification time, as an editor saving it later would.
void Touch(const fs::path& path, int seconds_later) {
  // Moves the time by whole seconds from the file's own time, so a rerun sees it as changed even
  // where the file system stores times coarsely.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds_later));
}

TEST(CatalogPage, EscapesEverythingFromNames) {
  // The replacement character U+FFFD in UTF-8. Each byte that cannot start or continue a valid
  // sequence gets one of its own, so a bad sequence of n bytes becomes n replacements, not one.
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain name.dst", "plain name.dst"},
      {"<b>&\"'>", "&lt;b&gt;&amp;&quot;&#39;&gt;"},
      {"caf\xC3\xA9 \xE2\x9C\xBF \xF0\x9F\xA7\xB5", "caf\xC3\xA9 \xE2\x9C\xBF \xF0\x9F\xA7\xB5"},  // kept UTF-8
      {"caf\xE9.dst", "caf" + kFffd + ".dst"},              // Latin-1 byte
      {"\xC3", kFffd},                                     // cut short at the end
      {"\xC3(", kFffd + "("},                              // lead byte without continuation
      {"\xC0\xAF", kFffd + kFffd},                         // overlong "/"
      {"\xE0\x80\xAF", kFffd + kFffd + kFffd},             // overlong, three bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},             // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"\xFF\xFE", kFffd + kFffd},
      {std::string("a\0b\x1b\x7f", 5), "a" + kFffd + "b" + kFffd + kFffd},  // control characters
  };
  // Streaming the input makes a failing case name the bytes it came from.
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

// The records' script as the browser reads it: the JSON inside JSON.parse('...').
json ParseData(const std::string& script, const std::string& variable = "fenwixCatalog") {
  // The script must be exactly window.<variable>=JSON.parse('…'); plus a newline, and nothing else
  // around it.
  const std::string head = "window." + variable + "=JSON.parse('", foot = "');\n";
  EXPECT_TRUE(script.starts_with(head) && script.ends_with(foot)) << script.substr(0, 80);
  std::string text;
  // The body is what lies between head and foot, still in the script's escaping.
  const std::string body = script.substr(head.size(), script.size() - head.size() - foot.size());
  // Undoes the script's escaping: a backslash is dropped and the character after it kept as it is.
  // An escaped quote is skipped before the check, so only a bare quote, which would close the
  // string literal, fails the test.
  for (std::size_t i = 0; i < body.size(); ++i) {
    EXPECT_NE(body[i], '\'') << "a quote mark would end the script's string";
    // A backslash at the very end has nothing after it and is kept as text.
    if (body[i] == '\\' && i + 1 < body.size()) ++i;  // the one escape the script adds
    text += body[i];
  }
  // Throws if what is left is not JSON, which fails the test that called it.
  return json::parse(text);
}

// A column of texts: one string, a line each.
std::vector<std::string> Lines(const json& data, const char* key) {
  // Names, folders and thumbnails are stored as one string with a line per design, so splitting on
  // newlines gives one entry per card; that only holds while no stored text contains a newline.
  std::vector<std::string> lines;
  std::istringstream text(data[key].get<std::string>());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(CatalogPage, CardsAndFailuresCarryNoMarkupFromNames) {
  Page page;
  Card card;
  // The name holds markup, a byte that is not UTF-8, a quote, a backslash and a newline, each of
  // which the page and the script must render harmless.
  card.name = "<img src=x onerror=alert(1)>\xFF'\\\n.dst";
  card.folder = "a&b/\"quoted\"";
  card.thumbnail = "thumbs/0123456789abcdef-0123456789abcdef.png";
  card.format = "DST";
  card.width = 360;
  card.height = 634;
  card.stitches = 1234567;
  card.thread_changes = 3;
  card.colours = 2;
  card.modified = 1700000000;
  // Blocks are colour, stitches and name. The first colour is upper-case and comes back
  // lower-case; the second is CSS text rather than #rrggbb and must be dropped; the third has no
  // name.
  card.blocks = {{"#0000FF", 1000, "Navy </script>"}, {"red;background:url(x)", 5, ""}, {"#00ff00", 234567, ""}};
  card.color_source = "edr";
  card.background = "#fff\" onload=\"x()";
  page.cards.push_back(card);
  // The second card copies every field of the first except name, background and thumbnail, so each
  // shared column should hold the same value twice.
  card.name = "second";
  card.background = "#102030";
  card.thumbnail = "elsewhere/old.png";
  page.cards.push_back(card);
  // A failure's name, folder and reason; failures appear only on the page, escaped there.
  page.failed.push_back({"</td><script>x()</script>.pes", "f'older", "not a design <of this format>"});

  std::ostringstream html_out, data_out;
  WritePage(html_out, page);
  WriteData(data_out, page);
  const std::string html = html_out.str(), script = data_out.str();
  // The same forbidden fragments are looked for in both outputs, since each reaches the browser.
  for (const std::string* text : {&html, &script}) {
    EXPECT_EQ(text->find("<img src=x"), std::string::npos);
    EXPECT_EQ(text->find("<script>x()"), std::string::npos);
    EXPECT_EQ(text->find("</script>.pes"), std::string::npos);
    EXPECT_EQ(text->find("Navy </"), std::string::npos);
    EXPECT_EQ(text->find('\xFF'), std::string::npos);
    EXPECT_EQ(text->find("url(x)"), std::string::npos) << "a colour that is not #rrggbb is not drawn";
    EXPECT_EQ(text->find("onload"), std::string::npos) << "nor is such a background";
  }
  EXPECT_NE(html.find("&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;.pes"), std::string::npos);
  EXPECT_NE(html.find("not a design &lt;of this format&gt;"), std::string::npos);
  // The page loads the records from designs.js beside it, deferred until the page is parsed.
  EXPECT_NE(html.find("<script id=\"records\" src=\"designs.js\" defer></script>"), std::string::npos);
  // Self-contained: nothing is fetched but the records and the thumbnails.
  for (const char* outside : {"http:", "https:", "//cdn", "<link", "src=\"/", "@import"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }

  // The records: every text whole, each shared one stored once.
  const json data = ParseData(script);
  EXPECT_EQ(data["total"], 2);
  // The page's own first cards: the same records, drawn before the script beside it is read.
  const std::string first = "<script>window.fenwixFirst=";
  // The page's inline copy of the records ends with the same "');" and newline as the script. Its
  // text starts 8 characters after the match, skipping "<script>", and ends 4 characters past the
  // found foot, so the slice is exactly window.fenwixFirst=JSON.parse('…'); plus the newline.
  const std::size_t from = html.find(first), to = html.find("');\n", from);
  ASSERT_NE(to, std::string::npos);
  // The inline copy must parse to the same JSON as designs.js.
  EXPECT_EQ(ParseData(html.substr(from + 8, to + 4 - from - 8), "fenwixFirst"), data);
  const std::vector<std::string> names = Lines(data, "name");
  ASSERT_EQ(names.size(), 2u) << "a line a design, whatever the name holds";
  // The markup survives as text, since inside the JSON string it cannot end the script; the byte
  // that is not UTF-8 and the newline each become U+FFFD, and the quote and backslash come back
  // once ParseData removes the escapes.
  EXPECT_EQ(names[0], "<img src=x onerror=alert(1)>\xEF\xBF\xBD'\\\xEF\xBF\xBD.dst");
  // Folders are stored once in a table; each card holds an index into it.
  EXPECT_EQ(data["folders"][data["folder"][0].get<int>()], "a&b/\"quoted\"");
  EXPECT_EQ(data["formats"], json::array({"DST"}));
  // A thumbnail at the usual thumbs/<key>-<key>.png place is stored as its stem only; any other
  // path is stored whole.
  EXPECT_EQ(Lines(data, "thumb"), (std::vector<std::string>{"0123456789abcdef-0123456789abcdef", "elsewhere/old.png"}))
      << "the usual thumbnail name short, any other as it is";
  // changes is 2 although thread_changes is 3: the card has three blocks, and ColourChanges counts
  // blocks less one.
  for (const auto& [field, value] : std::vector<std::pair<std::string, json>>{
           {"width", 360}, {"height", 634}, {"stitches", 1234567}, {"colours", 2}, {"changes", 2},
           {"modified", 1700000000}, {"source", 0}}) {
    EXPECT_EQ(data[field], json::array({value, value})) << field;
  }
  // -1 marks a card without a usable background, where an index into the colours table would
  // otherwise stand.
  EXPECT_EQ(data["background"][0], -1) << "a background that is not #rrggbb is none";
  EXPECT_EQ(data["colors"][data["background"][1].get<int>()], "#102030");
  // The sequence in sewing order as colour, stitches, name; a colour that is not #rrggbb left out.
  std::vector<std::int64_t> blocks;
  std::istringstream numbers(Lines(data, "blocks").at(0));
  // The first card's blocks as a flat list of numbers, three per block: colour index, stitches,
  // name index. Its middle block is dropped for its colour, so two blocks give six numbers.
  for (std::string n; std::getline(numbers, n, ',');) blocks.push_back(std::stoll(n));
  ASSERT_EQ(blocks.size(), 6u) << data["blocks"];
  // Colour text is lower-cased before it is stored in the shared table.
  EXPECT_EQ(data["colors"][blocks[0]], "#0000ff");
  EXPECT_EQ(blocks[1], 1000);
  EXPECT_EQ(data["names"][blocks[2]], "Navy </script>");
  EXPECT_EQ(data["colors"][blocks[3]], "#00ff00");
  EXPECT_EQ(blocks[4], 234567);
  EXPECT_EQ(data["names"][blocks[5]], "") << "no name";
}

TEST(CatalogPage, ColourChangesAreBlocksLessOne) {
  struct Case {
    std::size_t blocks;
    std::int64_t thread_changes;
    std::int64_t changes;
  };
  // Without the sequence (an old record), the menu's figure less the first thread.
  const Case cases[] = {{3, 3, 2}, {1, 1, 0}, {0, 3, 2}, {0, 0, 0}, {5, 2, 4}};
  for (const Case& c : cases) {
    Card card;
    // Fills the sequence with copies of a one-stitch black block; only the count of blocks matters
    // here.
    card.blocks.resize(c.blocks, CardBlock{"#000000", 1, ""});
    card.thread_changes = c.thread_changes;
    EXPECT_EQ(ColourChanges(card), c.changes) << c.blocks << " blocks, " << c.thread_changes;
  }
}

TEST(CatalogPage, ControlsOfferTheLibrarysChoices) {
  Page page;
  for (const auto& [format, colours] : std::vector<std::pair<std::string, std::int64_t>>{
           {"PES", 1}, {"PES", 3}, {"DST", 3}, {"JEF", 40}, {"<b>", 12}}) {
    Card card;
    card.format = format;
    card.colours = colours;
    page.cards.push_back(card);
  }
  std::ostringstream out;
  WritePage(out, page);
  const std::string html = out.str();
  for (const char* id : {"id=\"search\"", "id=\"format\"", "id=\"hoop\"", "id=\"colours\"", "id=\"sort\"",
                         "id=\"count\""}) {
    EXPECT_NE(html.find(id), std::string::npos) << id;
  }
  // A single design gets the singular "1 colour"; hoop sizes and sort orders are offered even
  // though no card asks for them.
  for (const char* option : {">PES (2)<", ">DST (1)<", "value=\"&lt;b&gt;\"", "value=\"1\">1 colour (1)<",
                             "value=\"3\">3 colours (2)<", "value=\"12+\">12 or more colours (2)<",
                             "value=\"130x180\"", "value=\"360x200\"", "value=\"date-asc\"",
                             "value=\"name-desc\""}) {
    EXPECT_NE(html.find(option), std::string::npos) << option;
  }
}

TEST(CatalogLibrary, FindsDesignsInNestedFoldersWithTheirColourFiles) {
  TempDir temp;
  const fs::path root = temp / "Library";
  Copy(kFlower, root / "flower.dst");
  Copy(kFlower, root / "Sub" / "Deeper" / "LOUD.DST");
  Copy(kFlower, root / "Sub" / "fleur \xC3\xA9t\xC3\xA9.Dst");
  WriteText(root / "Sub" / "notes.txt", "not a design");
  WriteText(root / "Sub" / "picture.png", "not a design");
  WriteText(root / "Sub" / "LOUD.txt", "beside nothing: LOUD.DST is one folder down");
  // Colour files beside a design share its stem exactly, while the extension's case may differ:
  // flower.EDR and flower.txt go with flower.dst, flowers.edr has another stem, and flower.col is
  // refused because .col belongs to .emd designs.
  WriteText(root / "flower.EDR", "x");
  WriteText(root / "flower.txt", "Needle 1,a,1,2,3");
  WriteText(root / "flower.col", "a .col applies to .emd designs only");
  WriteText(root / "flowers.edr", "another stem");
  WriteText(root / "quilt.emd", "x");
  WriteText(root / "quilt.COL", "x");
  // A link back to its own parent: the walk must end instead of following it round.
  fs::create_directory_symlink("..", root / "Sub" / "loop");       // a link loop
  // Reaches Sub a second time from outside the root; its designs must still be listed once.
  fs::create_directory_symlink(root / "Sub", temp / "shortcut");  // a second way in
  // A file named on the command line is taken whatever its extension; one found while walking
  // would need a design's name.
  const fs::path outside = temp / "Elsewhere" / "readme.md";
  WriteText(outside, "taken because it is named");

  // The named roots include a path that does not exist and a design already under the first root;
  // both are listed, the missing one as not a regular file.
  const Library library = FindDesigns({root, temp / "shortcut", outside, temp / "missing.pes", root / "flower.dst"});
  const std::vector<DesignFile>& designs = library.designs;
  EXPECT_TRUE(library.unreadable.empty());

  std::map<std::string, const DesignFile*> by_name;
  for (const DesignFile& d : designs) by_name[d.path.filename().native()] = &d;
  // The six are flower.dst, LOUD.DST, the accented .Dst, quilt.emd and the two named files; text,
  // picture and colour files are not designs.
  EXPECT_EQ(designs.size(), 6u) << "every design once, however often it is reached";
  EXPECT_EQ(by_name.size(), 6u);
  ASSERT_TRUE(by_name.count("flower.dst"));
  ASSERT_TRUE(by_name.count("LOUD.DST"));
  ASSERT_TRUE(by_name.count("fleur \xC3\xA9t\xC3\xA9.Dst"));
  ASSERT_TRUE(by_name.count("quilt.emd"));
  ASSERT_TRUE(by_name.count("readme.md"));
  ASSERT_TRUE(by_name.count("missing.pes"));
  // Ordered by the raw bytes of the full path.
  EXPECT_TRUE(std::is_sorted(designs.begin(), designs.end(),
                             [](const DesignFile& a, const DesignFile& b) { return a.path.native() < b.path.native(); }));

  // Folders are given from the root's parent down, so they start with the root's own name.
  EXPECT_EQ(by_name["LOUD.DST"]->folder, "Library/Sub/Deeper");
  EXPECT_EQ(by_name["flower.dst"]->folder, "Library");
  // The first root is walked before the shortcut, so the design keeps the path it was first
  // reached by.
  EXPECT_EQ(by_name["LOUD.DST"]->path, root / "Sub" / "Deeper" / "LOUD.DST") << "found through the first way in";
  EXPECT_EQ(by_name["flower.dst"]->stamp.size, fs::file_size(kFlower));
  EXPECT_TRUE(by_name["readme.md"]->regular);
  EXPECT_FALSE(by_name["missing.pes"]->regular);

  auto names = [](const DesignFile* d) {
    std::vector<std::string> out;
    for (const Companion& c : d->companions) out.push_back(c.name);
    return out;
  };
  EXPECT_EQ(names(by_name["flower.dst"]), (std::vector<std::string>{"flower.EDR", "flower.txt"}));
  EXPECT_EQ(names(by_name["quilt.emd"]), (std::vector<std::string>{"quilt.COL"}));
  EXPECT_TRUE(names(by_name["LOUD.DST"]).empty());
}

TEST(CatalogLibrary, UnreadableFolderIsReportedAndSkipped) {
  // Root passes every permission check, so the folder could not be made unreadable.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir temp;
  Copy(kFlower, temp / "open" / "a.dst");
  Copy(kFlower, temp / "closed" / "b.dst");
  // With no permissions the walk cannot list the folder. They are given back straight after the
  // walk so that the temporary folder can be removed.
  fs::permissions(temp / "closed", fs::perms::none);
  const Library library = FindDesigns({temp.path()});
  fs::permissions(temp / "closed", fs::perms::owner_all);
  ASSERT_EQ(library.designs.size(), 1u);
  EXPECT_EQ(library.designs[0].path.filename(), "a.dst");
  ASSERT_EQ(library.unreadable.size(), 1u);
  EXPECT_EQ(library.unreadable[0].path, temp / "closed");
  // The reason is the system's own text for the error.
  EXPECT_EQ(library.unreadable[0].reason, std::strerror(EACCES));
}

TEST(CatalogLibrary, PathKeysAreStableAndDistinct) {
  EXPECT_EQ(PathKey("/lib/a.dst"), PathKey("/lib/a.dst"));
  EXPECT_NE(PathKey("/lib/a.dst"), PathKey("/lib/A.dst"));
  // Keys work on the raw bytes, so the Latin-1 and the UTF-8 spellings of a name get different
  // keys.
  EXPECT_NE(PathKey("/lib/caf\xE9.dst"), PathKey("/lib/caf\xC3\xA9.dst"));
  // Keys have a fixed length of 16 characters, the empty path included.
  EXPECT_EQ(PathKey("").size(), 16u);
  // Pinned: a key must not change between versions, or every rerun starts over.
  EXPECT_EQ(PathKey("a"), "af63dc4c8601ec8c");
}

TEST(CatalogProgress, LinesShowCountRateAndTimeLeft) {
  struct Case {
    double seconds;
    std::string text;
  };
  // Fractions of a second are rounded up, so 0.2 shows as 0:01 and 59.5 as 1:00; from 3600 seconds
  // an hours field appears, and negative times show as 0:00.
  for (const Case& c : {Case{0, "0:00"}, Case{0.2, "0:01"}, Case{59.5, "1:00"}, Case{61, "1:01"},
                        Case{3599, "59:59"}, Case{3600, "1:00:00"}, Case{-3, "0:00"}}) {
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
  }
  // Traced: 120 designs in 10 s is 12.0 per second; 360 remain, 360 / 12 = 30 s, shown as 0:30.
  // With no time gone the rate is 0.0 and the time left unknown, shown as -:--.
  EXPECT_EQ(PlainLine(120, 480, 10), "fenwix-catalog: 120/480 designs, 12.0 designs/s, 0:30 left");
  EXPECT_EQ(PlainLine(0, 480, 0), "fenwix-catalog: 0/480 designs, 0.0 designs/s, -:-- left");
  EXPECT_EQ(PlainLine(5, 5, 2), "fenwix-catalog: 5/5 designs, 2.5 designs/s, 0:00 left");

  // Half done in 10 s: 5.0 designs per second, 50 left at that rate is 10 s. The bar's inside is
  // half '#' and half '-'.
  const std::string half = BarLine(50, 100, 10, 80);
  EXPECT_EQ(half.rfind(" 50/100 [", 0), 0u) << half;
  EXPECT_NE(half.find("]  5.0 designs/s  0:10 left"), std::string::npos) << half;
  const std::size_t open = half.find('['), close = half.find(']');
  const std::string bar = half.substr(open + 1, close - open - 1);
  EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), std::count(bar.begin(), bar.end(), '-'));
  EXPECT_LE(half.size(), 80u);
  EXPECT_LE(BarLine(1, 1000000, 1, 30).size(), 30u) << "a narrow terminal cuts the line, never wraps it";
  // With nothing to do the bar is drawn full.
  EXPECT_NE(BarLine(0, 0, 0, 80).find("[########"), std::string::npos) << "nothing to do is done";
}

TEST(CatalogProgress, DrawsOnTheClockNotOnEveryDesign) {
  double now = 100;
  // The progress reads time through this function, so the test moves time by hand instead of
  // waiting.
  const Progress::Clock clock = [&] { return now; };
  {
    std::ostringstream out;
    // The first field false gives plain log lines: no carriage returns, no escape sequences, only
    // the given width.
    Progress plain(out, 10, {false, 80}, clock);
    plain.Advance();
    now += Progress::kLineInterval / 2;
    plain.Advance();
    EXPECT_EQ(out.str(), "") << "a log gets no line before the interval";
    now += Progress::kLineInterval;
    plain.Advance();
    // The line counts the three designs done and 1.5 intervals of time since the start.
    EXPECT_EQ(out.str(), PlainLine(3, 10, 1.5 * Progress::kLineInterval) + "\n");
    plain.Finish();
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
  }
  {
    now = 0;
    std::ostringstream out;
    Progress bar(out, 4, {true, 60}, clock);
    for (int i = 0; i < 4; ++i) {
      // Each design comes 1.5 intervals after the last, so every Advance redraws the bar.
      now += 1.5 * Progress::kBarInterval;
      bar.Advance();
    }
    bar.Finish();
    const std::string text = out.str();
    // The empty bar first, one redraw per design (each more than an interval later), the final one twice.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 6);
    EXPECT_NE(text.find("\r 4/4 [" + std::string(10, '#')), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST(CatalogJobs, EveryIndexOnceOnAnyNumberOfWorkers) {
  for (const int workers : {1, 2, 7}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{500}}) {
      // Atomic because the workers count at once; a vector of atomics is built at its size, as
      // atomics cannot be copied in.
      std::vector<std::atomic<int>> seen(count);
      std::vector<std::atomic<int>> by(static_cast<std::size_t>(workers));
      RunParallel(count, workers, [&](std::size_t i, int worker) {
        ++seen[i];
        ++by[static_cast<std::size_t>(worker)];
      });
      // Each worker number must lie in 0 to workers - 1, and the counts per worker must add up to
      // the items.
      EXPECT_EQ(std::accumulate(by.begin(), by.end(), 0), static_cast<int>(count));
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; }))
          << workers << " workers, " << count << " items";
    }
  }
  std::atomic<int> started{0};
  // An exception thrown in a worker must come out of RunParallel with its own type.
  EXPECT_THROW(RunParallel(1000, 2,
                           [&](std::size_t i, int) {
                             ++started;
                             if (i == 3) throw std::runtime_error("disk full");
                             // Work that takes time, so the failure is seen long before the end.
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }),
               std::runtime_error);
  // The other items wait a millisecond each, so if the failure stopped the handing out of work,
  // far fewer than 1000 have started.
  EXPECT_LT(started, 1000) << "no new work starts after a failure";
}

// One run of the catalogue over `roots`, its log and records by file name.
struct CatalogRun {
  Summary summary;
  std::string log;
  std::map<std::string, json> records;
};

// Runs the catalogue in this process with two jobs, then reads designs.jsonl back keyed by file
// name; it fails the test if two records share a file name, so tests using it keep their names
// distinct.
CatalogRun Catalogue(const fs::path& out_dir, std::vector<fs::path> roots, int size = kDefaultThumbnailSize) {
  Options options;
  options.out_dir = out_dir;
  options.jobs = 2;
  options.size = size;
  options.roots = std::move(roots);
  std::ostringstream log;
  CatalogRun run;
  // Plain progress lines into the log, which tests print when a count is wrong.
  run.summary = BuildCatalog(options, log, {false, 80});
  run.log = log.str();
  std::ifstream in(out_dir / "designs.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    json record = json::parse(line);
    // Only the file name is the key, whatever folder the design is in.
    const std::string name = fs::path(record["path"].get<std::string>()).filename().string();
    EXPECT_EQ(run.records.count(name), 0u) << "twice: " << name;
    run.records[name] = std::move(record);
  }
  return run;
}

TEST(CatalogRun, RecordsThumbnailsAndPage) {
  TempDir temp;
  const fs::path lib = temp / "lib";
  Copy(kFlower, lib / "flower.dst");
  Copy(kStar, lib / "Stars" / "STAR.JEF");
  Copy(kFlower, lib / "Stars" / "\xC3\xA9toile <&>.dst");
  // Three bytes are too short for any design; the PES file has its signature and nothing else,
  // under a name with a Latin-1 byte.
  WriteBytes(lib / "Broken" / "short.dst", {1, 2, 3});
  WriteBytes(lib / "Broken" / "caf\xE9.pes", test::Text("#PES0001 nothing after the signature"));
  WriteText(lib / "notes.txt", "Needle 1,not,a,design");
  const fs::path out = temp / "out";

  const CatalogRun run = Catalogue(out, {lib});
  // Five designs, notes.txt not among them: three shown, two failed, and every one previewed since
  // there are no earlier records.
  EXPECT_EQ(run.summary.designs, 5u);
  EXPECT_EQ(run.summary.shown, 3u);
  EXPECT_EQ(run.summary.failed, 2u);
  EXPECT_EQ(run.summary.previewed, 5u);
  ASSERT_EQ(run.records.size(), 5u) << run.log;
  EXPECT_EQ(run.records.count("notes.txt"), 0u);

  // Every record carries all of the preview's keys, whether the design could be shown or not.
  const std::set<std::string> preview_keys = {"file",  "ok",      "format",   "lines",          "width",
                                              "height", "min_x",  "max_x",    "min_y",          "max_y",
                                              "stitches", "thread_changes", "colors", "background", "threads",
                                              "blocks", "color_source", "error"};
  for (const auto& [name, record] : run.records) {
    for (const std::string& key : preview_keys) EXPECT_TRUE(record.contains(key)) << name << " lacks " << key;
    EXPECT_TRUE(record.contains("path") && record.contains("thumbnail")) << name;
    const bool ok = record["ok"].get<bool>();
    // error is null exactly when the design was shown, and thumbnail is null exactly when it was
    // not.
    EXPECT_EQ(record["error"].is_null(), ok) << name;
    EXPECT_EQ(record["thumbnail"].is_null(), !ok) << name;
    if (!ok) {
      EXPECT_FALSE(record["error"].get<std::string>().empty()) << name;
      continue;
    }
    const fs::path png = out / record["thumbnail"].get<std::string>();
    ASSERT_TRUE(fs::is_regular_file(png)) << name;
    const RgbaImage picture = ReadRgbaPng(png);
    // The picture's longer side is the thumbnail size.
    EXPECT_EQ(std::max(picture.width, picture.height), kDefaultThumbnailSize) << name;
    // Transparent where nothing is sewn, opaque somewhere.
    std::size_t opaque = 0, clear = 0;
    // Alpha is the fourth byte of each pixel, so the walk starts at byte 3 and steps one pixel at
    // a time.
    for (std::size_t i = 3; i < picture.pixels.size(); i += RgbaImage::kBytesPerPixel) {
      opaque += picture.pixels[i] == 255;
      clear += picture.pixels[i] == 0;
    }
    EXPECT_GT(opaque, 100u) << name;
    EXPECT_GT(clear, 100u) << name;
  }
  EXPECT_EQ(run.records.at("flower.dst")["stitches"], 567);
  EXPECT_EQ(run.records.at("STAR.JEF")["color_source"], "design");
  // The record's path replaces the Latin-1 byte with U+FFFD, so that is the key it is found under.
  EXPECT_EQ(run.records.at("caf\xEF\xBF\xBD.pes")["ok"], false) << "the stored path replaces the byte that is not UTF-8";
  EXPECT_EQ(fs::path(run.records.at("flower.dst")["path"].get<std::string>()), lib / "flower.dst");

  // The page: a row per failure; the records' script: a card per shown design, by name.
  const std::string html = ReadText(out / "index.html");
  std::size_t rows = 0;
  // Counts failure rows; moving one past each match finds the next one.
  for (std::size_t at = 0; (at = html.find("<tr class=\"failure\"", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2u);
  EXPECT_NE(html.find("caf\xEF\xBF\xBD.pes"), std::string::npos);
  const json data = ParseData(ReadText(out / "designs.js"));
  const std::vector<std::string> names = Lines(data, "name");
  std::vector<std::string> folders;
  for (const json& folder : data["folder"]) folders.push_back(data["folders"][folder.get<int>()]);
  EXPECT_EQ(names, (std::vector<std::string>{"flower.dst", "STAR.JEF", "\xC3\xA9toile <&>.dst"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"lib", "lib/Stars", "lib/Stars"}));
  EXPECT_EQ(data["stitches"][0], 567);
  EXPECT_EQ(data["colours"][0], run.records.at("flower.dst")["colors"]);
  // changes is the number of blocks less one.
  EXPECT_EQ(data["changes"][0].get<std::size_t>() + 1, run.records.at("flower.dst")["blocks"].size());
  struct stat st {};
  ASSERT_EQ(::stat((lib / "flower.dst").c_str(), &st), 0);
  // The date comes from the design file's modification time as stat gives it.
  EXPECT_EQ(data["modified"][0], st.st_mtime) << "the design's date";
  // A finished run leaves no temporary files beside its outputs.
  for (const char* name : {"index.html.part", "designs.js.part"}) EXPECT_FALSE(fs::exists(out / name)) << name;
}

TEST(CatalogRun, ReasonsForWhatCannotBeShown) {
  TempDir temp;
  const fs::path lib = temp / "lib";
  WriteBytes(lib / "short.dst", {1, 2, 3});
  WriteBytes(lib / "empty.JEF", {});
  WriteText(lib / "signature only.pes", "#PES0001 and nothing after it");
  // A named pipe given on the command line, with a design's extension.
  ASSERT_EQ(::mkfifo((temp / "pipe.dst").c_str(), 0600), 0);
  WriteText(temp / "readme.md", "named on the command line");
  // What stands in a library with a design's name but is no file: listed
  // with the reason, never opened (a pipe would block, a device never end).
  ASSERT_EQ(::mkfifo((lib / "fifo.pes").c_str(), 0600), 0);
  // A link to a design that does not exist, one to a device, and one to a missing folder whose
  // name has no design extension.
  fs::create_symlink(temp / "nowhere.dst", lib / "dangling.dst");
  fs::create_symlink("/dev/zero", lib / "device.jef");
  fs::create_symlink(temp / "nowhere", lib / "dangling folder");  // no design's name: not listed
  const CatalogRun run = Catalogue(temp / "out", {lib, temp / "pipe.dst", temp / "readme.md"});
  struct Case {
    const char* name;
    FailureReason reason;
    std::string detail;
  };
  for (const Case& c : {Case{"short.dst", FailureReason::kTooShort, ""}, Case{"empty.JEF", FailureReason::kTooShort, ""},
                        Case{"signature only.pes", FailureReason::kWrongFormat, ""},
                        Case{"pipe.dst", FailureReason::kUnreadable, " (a named pipe)"},
                        Case{"fifo.pes", FailureReason::kUnreadable, " (a named pipe)"},
                        Case{"device.jef", FailureReason::kUnreadable, " (a device)"},
                        Case{"dangling.dst", FailureReason::kNoSuchFile, " (a broken symbolic link)"},
                        Case{"readme.md", FailureReason::kUnknownExtension, ""}}) {
    ASSERT_EQ(run.records.count(c.name), 1u) << c.name;
    const json& error = run.records.at(c.name)["error"];
    ASSERT_TRUE(error.is_string()) << c.name;
    // A rfind at position 0 tests whether the error starts with the reason's text; where a detail
    // is expected, the whole error must be reason plus detail.
    EXPECT_EQ(error.get<std::string>().rfind(FailureReasonText(c.reason), 0), 0u) << c.name << ": " << error;
    if (!c.detail.empty()) {
      EXPECT_EQ(error.get<std::string>(), std::string(FailureReasonText(c.reason)) + c.detail) << c.name;
    }
  }
  // Eight: the link to a missing folder has no design's name and is not listed.
  EXPECT_EQ(run.records.size(), 8u);
  const std::string html = ReadText(temp / "out" / "index.html");
  // The failure's row gives name, folder and reason in that order.
  EXPECT_NE(html.find("<td>dangling.dst</td><td>lib</td><td>no such file (a broken symbolic link)</td>"),
            std::string::npos);
}

TEST(CatalogRun, SecondRunPreviewsOnlyWhatChanged) {
  TempDir temp;
  const fs::path lib = temp / "lib";
  // Six designs, one of them in a subfolder and one too short to be shown.
  for (const char* name : {"a.dst", "b.dst", "c.dst", "d.dst"}) Copy(kFlower, lib / name);
  Copy(kFlower, lib / "sub" / "e.dst");
  test::WriteFile(lib / "broken.dst", {1, 2, 3});
  const fs::path out = temp / "out";

  const CatalogRun first = Catalogue(out, {lib});
  ASSERT_EQ(first.summary.previewed, 6u);
  const CatalogRun again = Catalogue(out, {lib});
  // With nothing changed, the second run previews nothing and its records are the same as the
  // first's.
  EXPECT_EQ(again.summary.previewed, 0u) << "nothing changed";
  EXPECT_EQ(again.records, first.records);

  // Each change brings exactly its design back: a new modification time, a
  // new size, a colour file added, changed or removed, a thumbnail gone.
  Touch(lib / "a.dst", 5);
  // b stays where it was but has a new size and is now too short to show.
  WriteBytes(lib / "b.dst", {1, 2, 3});
  // C.EDR differs from c.dst in the stem's case, so it is not c's colour file; c.EDR is.
  WriteText(lib / "C.EDR", "not beside c.dst: another stem");
  WriteText(lib / "c.EDR", std::string(1020, '\0'));
  // Only d's picture goes; its record stays, and the run must notice the missing file.
  fs::remove(out / first.records.at("d.dst")["thumbnail"].get<std::string>());
  const CatalogRun changed = Catalogue(out, {lib});
  // Four: a, b, c and d. e and broken.dst are untouched.
  EXPECT_EQ(changed.summary.previewed, 4u) << changed.log;
  EXPECT_EQ(changed.records.at("c.dst")["color_source"], "edr");
  EXPECT_EQ(changed.records.at("b.dst")["ok"], false) << "now too short";
  EXPECT_EQ(changed.records.at("e.dst"), first.records.at("e.dst"));

  // A newer time on the colour file alone brings c back, and so does the colour file's removal.
  Touch(lib / "c.EDR", 5);
  EXPECT_EQ(Catalogue(out, {lib}).summary.previewed, 1u);
  fs::remove(lib / "c.EDR");
  EXPECT_EQ(Catalogue(out, {lib}).summary.previewed, 1u);

  // Gone designs leave the records and their thumbnails go too.
  const fs::path e_thumbnail = out / first.records.at("e.dst")["thumbnail"].get<std::string>();
  ASSERT_TRUE(fs::exists(e_thumbnail));
  fs::remove_all(lib / "sub");
  const CatalogRun dropped = Catalogue(out, {lib});
  EXPECT_EQ(dropped.summary.previewed, 0u);
  EXPECT_EQ(dropped.records.count("e.dst"), 0u);
  EXPECT_FALSE(fs::exists(e_thumbnail));
  EXPECT_EQ(ReadText(out / "designs.js").find("e.dst"), std::string::npos);

  // A new thumbnail size is a change for every design.
  EXPECT_EQ(Catalogue(out, {lib}, 64).summary.previewed, 5u);
}

TEST(CatalogRun, DamagedRecordsAndStrayFilesAreRebuilt) {
  TempDir temp;
  const fs::path lib = temp / "lib";
  Copy(kFlower, lib / "a.dst");
  Copy(kFlower, lib / "b.dst");
  const fs::path out = temp / "out";
  Catalogue(out, {lib});
  std::string records = ReadText(out / "designs.jsonl");
  // A line that is not JSON after the first record, then five bytes cut from inside the first
  // record, so only b's record is still usable.
  records.insert(records.find('\n') + 1, "{ not json\n");
  records.erase(10, 5);  // the first record no longer parses
  WriteText(out / "designs.jsonl", records);
  // A .part file in thumbs is the catalogue's own leftover and goes; mine.png has no name of the
  // catalogue's and stays.
  WriteText(out / "thumbs" / "0123456789abcdef.png.part", "left by an interrupted run");
  WriteText(out / "thumbs" / "mine.png", "not ours to remove");
  const CatalogRun run = Catalogue(out, {lib});
  EXPECT_EQ(run.summary.previewed, 1u);
  EXPECT_EQ(run.records.size(), 2u);
  EXPECT_FALSE(fs::exists(out / "thumbs" / "0123456789abcdef.png.part"));
  EXPECT_TRUE(fs::exists(out / "thumbs" / "mine.png"));
}

// An unchanged rerun keeps the records' file without writing it only when
// the file is exactly its records; anything more or out of order is rewritten.
TEST(CatalogRun, UnchangedRerunRewritesRecordsThatAreNotExactlyTheFile) {
  TempDir temp;
  const fs::path lib = temp / "lib";
  Copy(kFlower, lib / "a.dst");
  Copy(kFlower, lib / "b.dst");
  const fs::path out = temp / "out";
  Catalogue(out, {lib});
  const std::string clean = ReadText(out / "designs.jsonl");
  // Splits the file after its first line: record a and record b, each with its newline.
  const std::size_t second = clean.find('\n') + 1;
  const std::string a = clean.substr(0, second), b = clean.substr(second);
  struct Case {
    const char* what;
    std::string records;
  };
  // Each case holds exactly the right records, so nothing is previewed, yet the file is rewritten
  // to match the clean one.
  const Case cases[] = {{"a stray line at the end", clean + "stray\n"},
                        {"a record twice", a + a + b},
                        {"the records in another order", b + a},
                        {"the last line without its end", clean.substr(0, clean.size() - 1)},
                        {"blank lines", a + "\n" + b}};
  for (const Case& c : cases) {
    WriteText(out / "designs.jsonl", c.records);
    const CatalogRun run = Catalogue(out, {lib});
    EXPECT_EQ(run.summary.previewed, 0u) << c.what;
    EXPECT_EQ(ReadText(out / "designs.jsonl"), clean) << c.what;
  }
}

// The catalogue looks for colour files only where its walk saw some; on the
// real corpus (with its .edr, .txt and .col files) every record must still
// say what the preview of the design says on its own.
TEST(CatalogRun, CorpusRecordsMatchThePreview) {
  // The corpus folder is optional; without it the test is skipped.
  const std::optional<fs::path> corpus = test::CorpusFolder();
  if (!corpus) GTEST_SKIP() << "FENWIX_CORPUS is not set";
  TempDir temp;
  const CatalogRun run = Catalogue(temp / "out", {*corpus}, 32);
  ASSERT_GT(run.records.size(), 100u);
  std::ifstream in(temp / "out" / "designs.jsonl");
  std::string line;
  std::size_t compared = 0, from_files = 0;
  while (std::getline(in, line)) {
    const json record = json::parse(line);
    const fs::path design = record["path"].get<std::string>();
    if (!fs::exists(design)) continue;  // a name that is not UTF-8
    Surface bitmap;
    // Previews each design alone and builds its JSON from that preview, to compare with the
    // catalogue's record.
    const PreviewResult result = PreviewDesign(design, PreviewParams{}, bitmap);
    const json alone = app::DesignJson(design, result, app::MenuLines(design, result, true));
    for (const char* key : {"ok", "format", "width", "height", "stitches", "thread_changes", "colors", "threads",
                            "color_source", "background"}) {
      EXPECT_EQ(record[key], alone[key]) << design << " " << key;
    }
    ++compared;
    // value() gives null for a missing key, and only a string colour source is read.
    const std::string source = alone.value("color_source", json()).is_string() ? alone["color_source"] : "";
    from_files += source == "edr" || source == "txt" || source == "col";
  }
  EXPECT_EQ(compared, run.records.size());
  EXPECT_GT(from_files, 0u) << "the corpus should hold designs with colour files";
}

// The program itself: exit codes.
int RunCatalogProgram(const std::string& args) {
  // The binary's path comes from the build in single quotes; output is discarded. A run ended by a
  // signal has no exit code and gives -1.
  const std::string command = "'" FENWIX_CATALOG_BIN "' " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CatalogProgram, ExitCodes) {
  TempDir temp;
  Copy(kFlower, temp / "lib" / "a.dst");
  test::WriteFile(temp / "lib" / "broken.dst", {1});
  const std::string lib = "'" + (temp / "lib").string() + "'";
  // A design that cannot be shown is listed as a failure and still ends with status 0.
  EXPECT_EQ(RunCatalogProgram("-o '" + (temp / "out").string() + "' --jobs 1 --size 64 " + lib), 0)
      << "failed designs are listed, not errors";
  EXPECT_TRUE(fs::exists(temp / "out" / "index.html"));
  WriteText(temp / "blocked", "a file where the folder should go");
  // A file, or a path beneath a file, cannot hold the output folder: status 1.
  EXPECT_EQ(RunCatalogProgram("-o '" + (temp / "blocked").string() + "' " + lib), 1);
  EXPECT_EQ(RunCatalogProgram("-o '" + (temp / "blocked" / "deeper").string() + "' " + lib), 1);
  // Status 2 for usage errors: no arguments, job or size values out of range or not numbers, -o
  // without a folder, an unknown option.
  for (const char* args : {"", "--jobs 0 x", "--jobs 257 x", "--jobs two x", "--size 7 x", "--size 2561 x",
                           "--size x", "-o", "--bogus x"}) {
    EXPECT_EQ(RunCatalogProgram(args), 2) << args;
  }
  EXPECT_EQ(RunCatalogProgram("--help"), 0);
}

// The program with its standard error, optionally run as another user.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

ProgramRun RunCatalog(const std::string& args, const std::string& as = "") {
  TempDir logs;
  // The optional prefix goes before the program's quoted path; output and errors go to files in
  // their own temporary folder and are read back after.
  const std::string command = as + "'" FENWIX_CATALOG_BIN "' " + args + " >'" + (logs / "out").string() + "' 2>'" +
                              (logs / "err").string() + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(logs / "out");
  run.err = ReadText(logs / "err");
  return run;
}

// Single quotes so the shell takes the path as one word.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(CatalogProgram, MessagesCountInTheSingularAndNameAnEmptyFolderName) {
  TempDir temp;
  Copy(kFlower, temp / "lib" / "a.dst");
  const ProgramRun one = RunCatalog("-o " + Quoted(temp / "out") + " --jobs 1 --size 64 " + Quoted(temp / "lib"));
  ASSERT_EQ(one.status, 0) << one.err;
  // Counts of one use the singular, and "1 designs" appears nowhere.
  EXPECT_NE(one.err.find("fenwix-catalog: 1 design, 0 unchanged"), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("fenwix-catalog: 1 design, 1 shown"), std::string::npos) << one.err;
  EXPECT_EQ(one.err.find("1 designs"), std::string::npos) << one.err;
  EXPECT_NE(ReadText(temp / "out" / "index.html").find(">1 design: 1 shown"), std::string::npos);

  // An empty -o value is refused as a usage error.
  const ProgramRun empty = RunCatalog("-o '' " + Quoted(temp / "lib"));
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("-o needs a folder name, not an empty one"), std::string::npos) << empty.err;
}

// Every file of a catalogue folder with its bytes: what "untouched" means.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // The error_code form ends the walk on a failure instead of throwing; files are keyed by their
  // path relative to the folder.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = ReadText(it->path());
  }
  return files;
}

// A library of `count` designs and its first catalogue at `size`.
fs::path SmallLibrary(const TempDir& temp, int count) {
  const fs::path lib = temp / "lib";
  // Even numbers get the flower as .dst, odd numbers the star as .jef.
  for (int i = 0; i < count; ++i) Copy(i % 2 ? kStar : kFlower, lib / ("d" + std::to_string(i) + (i % 2 ? ".jef" : ".dst")));
  return lib;
}

// Returns the kind of the CatalogError the run throws; a run that does not throw fails the test
// and returns kCannotWrite.
CatalogError::Kind FailureOf(const Options& options) {
  std::ostringstream log;
  try {
    BuildCatalog(options, log, {false, 80});
  } catch (const CatalogError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the run did not fail: " << log.str();
  return CatalogError::Kind::kCannotWrite;
}

Options OptionsFor(const fs::path& out, std::vector<fs::path> roots, int size = 64) {
  Options options;
  options.out_dir = out;
  options.jobs = 2;
  options.size = size;
  options.roots = std::move(roots);
  return options;
}

// A typo, or a library that is empty or not mounted, must not pass for a
// library whose designs were all deleted.
TEST(CatalogSafety, MissingPathOrEmptyLibraryKeepsTheCatalogue) {
  TempDir temp;
  const fs::path lib = SmallLibrary(temp, 3);
  const fs::path out = temp / "out";
  Catalogue(out, {lib}, 64);
  const auto before = Snapshot(out);
  // Six files: the records, their script, the page and a thumbnail for each of the three designs.
  ASSERT_EQ(before.size(), 6u) << "records, their script, page, three thumbnails";
  fs::create_directory(temp / "empty");

  // A missing root fails the run even beside a good one, and an empty library fails as finding
  // nothing; neither touches the catalogue.
  EXPECT_EQ(FailureOf(OptionsFor(out, {temp / "lib-typo"})), CatalogError::Kind::kNoSuchPath);
  EXPECT_EQ(FailureOf(OptionsFor(out, {lib, temp / "lib-typo"})), CatalogError::Kind::kNoSuchPath);
  EXPECT_EQ(FailureOf(OptionsFor(out, {temp / "empty"})), CatalogError::Kind::kNothingFound);
  EXPECT_EQ(Snapshot(out), before);

  const ProgramRun typo = RunCatalog("-o " + Quoted(out) + " " + Quoted(temp / "lib-typo"));
  EXPECT_EQ(typo.status, 1);
  EXPECT_EQ(typo.err, "fenwix-catalog: no such file or folder: " + (temp / "lib-typo").string() + "\n");
  const ProgramRun empty = RunCatalog("-o " + Quoted(out) + " " + Quoted(temp / "empty"));
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("found no design"), std::string::npos) << empty.err;
  EXPECT_NE(empty.err.find("--prune"), std::string::npos) << empty.err;
  EXPECT_EQ(Snapshot(out), before);
  // The run stops before making the output folder.
  EXPECT_FALSE(fs::exists(temp / "new-out")) << "nothing made for a run that cannot start";
  EXPECT_EQ(RunCatalog("-o " + Quoted(temp / "new-out") + " " + Quoted(temp / "lib-typo")).status, 1);
  EXPECT_FALSE(fs::exists(temp / "new-out"));

  // Said explicitly, the catalogue is emptied.
  Options prune = OptionsFor(out, {temp / "empty"});
  prune.prune = true;
  std::ostringstream log;
  const Summary summary = BuildCatalog(prune, log, {false, 80});
  EXPECT_EQ(summary.designs, 0u);
  EXPECT_EQ(ReadText(out / "designs.jsonl"), "");
  EXPECT_TRUE(fs::is_empty(out / "thumbs"));
}

// Designs under a folder that cannot be read for a moment stay as they were;
// the folder is listed and the exit status says something went wrong. As
// root the program runs as "nobody", who can be locked out.
TEST(CatalogSafety, UnreadableFolderKeepsItsDesigns) {
  TempDir temp;
  // Opens the temporary folder to every user, so a run under another user can reach it.
  fs::permissions(temp.path(), fs::perms::all);
  const fs::path lib = SmallLibrary(temp, 2);
  Copy(kFlower, lib / "Closed" / "inner.dst");
  Copy(kStar, lib / "Closed" / "Deeper" / "deep.jef");
  const fs::path out = temp / "out";
  // As root the files are handed to "nobody", whom the prefix runs the program as, so that user
  // can read them until Closed is locked.
  if (test::IsRoot()) {
    ASSERT_EQ(std::system(("chown -R nobody " + Quoted(temp.path())).c_str()), 0);
  }
  const std::string as = test::AsUnprivileged();
  ASSERT_EQ(RunCatalog("--size 64 -o " + Quoted(out) + " " + Quoted(lib), as).status, 0);
  const std::string records_before = ReadText(out / "designs.jsonl");
  const auto before = Snapshot(out);

  // Closed is locked only during the second run and given back straight after.
  fs::permissions(lib / "Closed", fs::perms::none);
  const ProgramRun run = RunCatalog("--size 64 -o " + Quoted(out) + " " + Quoted(lib), as);
  fs::permissions(lib / "Closed", fs::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("folder not read: " + (lib / "Closed").string() + ": Permission denied"), std::string::npos)
      << run.err;
  // Four designs are still counted: the two under Closed come from the last run's records.
  EXPECT_NE(run.err.find("4 designs, 4 shown"), std::string::npos) << run.err;
  const auto after = Snapshot(out);
  // Every picture of the last run is still there, those under Closed included.
  for (const auto& [name, bytes] : before) {
    if (name.starts_with("thumbs/")) {
      EXPECT_EQ(after.count(name), 1u) << name << " was removed";
    }
  }
  // Keys records by file name so the comparison does not depend on line order.
  auto by_name = [](const std::string& text) {
    std::map<std::string, json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const json record = json::parse(line);
      records[fs::path(record["path"].get<std::string>()).filename().string()] = record;
    }
    return records;
  };
  const std::map<std::string, json> records = by_name(ReadText(out / "designs.jsonl"));
  EXPECT_EQ(records, by_name(records_before)) << "every record as it was, those under the folder too";
  const std::string html = ReadText(out / "index.html");
  EXPECT_NE(html.find("Folders that could not be read (1)"), std::string::npos);
  EXPECT_NE(html.find("<td>lib/Closed</td>"), std::string::npos);
  EXPECT_NE(ReadText(out / "designs.js").find("\"lib/Closed/Deeper\""), std::string::npos)
      << "the kept card shows its folder";

  // Readable again: everything as before, nothing previewed.
  const ProgramRun again = RunCatalog("--size 64 -o " + Quoted(out) + " " + Quoted(lib), as);
  EXPECT_EQ(again.status, 0) << again.err;
  // Once readable again, every kept record is still current, so nothing is previewed.
  EXPECT_NE(again.err.find(" 0 previewed"), std::string::npos) << again.err;
  EXPECT_EQ(ReadText(out / "designs.jsonl"), records_before);
}

// The previous catalogue stays whole until the new one is complete: a rerun
// with another size that is stopped leaves the old records and pictures,
// and nothing of its own.
TEST(CatalogSafety, InterruptedRerunKeepsTheLastCatalogue) {
  TempDir temp;
  // Enough designs that the rerun is still going when the watcher sees its first picture.
  constexpr int kDesigns = 120;
  const fs::path lib = SmallLibrary(temp, kDesigns);
  const fs::path out = temp / "out";
  Catalogue(out, {lib}, 64);
  const auto before = Snapshot(out);

  // Stopped once the rerun has written its first new picture.
  std::atomic<bool> stop{false};
  // Polls thumbs for a name the snapshot does not hold and then raises the flag the run reads
  // through options.stop.
  std::jthread watcher([&](std::stop_token token) {
    while (!token.stop_requested() && !stop) {
      for (const auto& entry : fs::directory_iterator(out / "thumbs")) {
        if (!before.contains("thumbs/" + entry.path().filename().string())) stop = true;
      }
    }
  });
  Options rerun = OptionsFor(out, {lib}, 128);
  // One job makes the rerun write its pictures one at a time, so most are still to come when the
  // flag is raised.
  rerun.jobs = 1;
  rerun.stop = &stop;
  EXPECT_EQ(FailureOf(rerun), CatalogError::Kind::kInterrupted);
  watcher.request_stop();
  // The picture the watcher saw, and any others written before the stop, are gone again.
  EXPECT_EQ(Snapshot(out), before) << "the old catalogue, whole, and nothing else";

  // The next run at the old size finds everything unchanged and right.
  const CatalogRun same = Catalogue(out, {lib}, 64);
  EXPECT_EQ(same.summary.previewed, 0u);
  // Each picture is still the old 64-pixel one.
  for (const auto& [name, record] : same.records) {
    { const RgbaImage p = ReadRgbaPng(out / record["thumbnail"].get<std::string>()); EXPECT_EQ(std::max(p.width, p.height), 64) << name; }
  }
  // A complete rerun at the new size: new pictures under new names, the old ones gone.
  const CatalogRun larger = Catalogue(out, {lib}, 128);
  EXPECT_EQ(larger.summary.previewed, static_cast<std::size_t>(kDesigns));
  for (const auto& [name, record] : larger.records) {
    // Snapshot keys are paths under out, as thumbnails are, so a new picture sharing an old name
    // would show up here.
    EXPECT_EQ(before.count(record["thumbnail"].get<std::string>()), 0u) << name;
    { const RgbaImage p = ReadRgbaPng(out / record["thumbnail"].get<std::string>()); EXPECT_EQ(std::max(p.width, p.height), 128) << name; }
  }
  // Exactly one picture per design: the 64-pixel ones were all removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "thumbs"), fs::directory_iterator()), kDesigns);

  // A run killed outright leaves temporary files; the next run removes them.
  WriteText(out / "thumbs" / ".0123456789abcdef-0123456789abcdef.png.1a2b3c4d.part", "cut short");
  WriteText(out / ".index.html.0badc0de.part", "cut short");
  Catalogue(out, {lib}, 128);
  EXPECT_FALSE(fs::exists(out / "thumbs" / ".0123456789abcdef-0123456789abcdef.png.1a2b3c4d.part"));
  EXPECT_FALSE(fs::exists(out / ".index.html.0badc0de.part"));
}

// Only a new or empty folder, or a catalogue of ours, is written into.
TEST(CatalogSafety, OnlyAnEmptyFolderOrOurOwnCatalogueIsWritten) {
  TempDir temp;
  const fs::path lib = SmallLibrary(temp, 1);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  // Three folders that hold files but no catalogue; each is refused with status 2 and left as it
  // was, and no thumbs folder is made.
  for (const Case& c : {Case{"a web site", {{"index.html", "<html>my site</html>"}}},
                        Case{"pictures named like thumbnails", {{"0123456789abcdef.png", "mine"},
                                                                {"notes.part", "mine"}}},
                        Case{"a folder of records of someone else", {{"designs.jsonl", "{\"a\":1}\n"}}}}) {
    TempDir folder;
    for (const auto& [name, text] : c.files) WriteText(folder / name, text);
    const auto before = Snapshot(folder.path());
    EXPECT_EQ(FailureOf(OptionsFor(folder.path(), {lib})), CatalogError::Kind::kNotCatalogue) << c.what;
    const ProgramRun run = RunCatalog("-o " + Quoted(folder.path()) + " " + Quoted(lib));
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_NE(run.err.find(folder.path().string() + " holds files but no catalogue"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder.path()), before) << c.what;
    EXPECT_FALSE(fs::exists(folder / "thumbs")) << c.what;
  }
  // An empty folder, then the catalogue written there, then one whose
  // records were lost but whose page is ours.
  TempDir empty;
  // An empty folder takes the catalogue, and a second run finds it its own. With the records gone,
  // the page still marks the folder as a catalogue and the one design is previewed again.
  EXPECT_EQ(Catalogue(empty.path(), {lib}).summary.designs, 1u);
  EXPECT_EQ(Catalogue(empty.path(), {lib}).summary.previewed, 0u);
  fs::remove(empty / "designs.jsonl");
  EXPECT_EQ(Catalogue(empty.path(), {lib}).summary.previewed, 1u);
}

// One run at a time on a folder: the second says who holds it, or waits.
TEST(CatalogSafety, AnotherRunHoldsTheFolder) {
  TempDir temp;
  const fs::path lib = SmallLibrary(temp, 1);
  const fs::path out = temp / "out";
  Catalogue(out, {lib});
  // An flock holds while any descriptor for this open folder is open; a copy inherited by a child
  // run would keep the lock after close.
  const int held = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // not inherited by the runs
  ASSERT_GE(held, 0);
  // The exclusive lock the runs take on the output folder, held here so each run finds it taken.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto before = Snapshot(out);
  EXPECT_EQ(FailureOf(OptionsFor(out, {lib})), CatalogError::Kind::kLocked);
  const ProgramRun locked = RunCatalog("-o " + Quoted(out) + " " + Quoted(lib));
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.err, "fenwix-catalog: another fenwix-catalog run is writing " + out.string() +
                            " (give --wait to wait for it)\n");
  EXPECT_EQ(Snapshot(out), before);

  // --wait: the run says it waits, and goes on once the other lets go.
  const fs::path err = temp / "wait.err";
  // Waits, at most 30 s, until the --wait run says it is waiting, then closes the descriptor so
  // the lock is released and the run can go on.
  std::jthread release([&](std::stop_token token) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!token.stop_requested() && std::chrono::steady_clock::now() < give_up &&
           ReadText(err).find("waiting for another run") == std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(held);
  });
  const std::string command =
      "'" FENWIX_CATALOG_BIN "' --wait -o " + Quoted(out) + " " + Quoted(lib) + " 2>" + Quoted(err);
  const int status = std::system(command.c_str());
  // Ends the polling if the run finished first; the thread is joined when it goes out of scope.
  release.request_stop();
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << ReadText(err);
  EXPECT_NE(ReadText(err).find("waiting for another run that is writing " + out.string()), std::string::npos)
      << ReadText(err);
}

// A full disk: the reason is said once, libpng says nothing of its own, and
// the last catalogue is kept whole.
TEST(CatalogSafety, FullDiskKeepsTheLastCatalogue) {
  test::ScratchDisk disk;
  // The full disk is a small tmpfs that only root can mount.
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs for the full disk needs root";
  TempDir temp;
  const fs::path lib = SmallLibrary(temp, 4);
  const fs::path out = disk / "out";
  ASSERT_EQ(RunCatalog("--size 32 -o " + Quoted(out) + " " + Quoted(lib)).status, 0);
  const auto before = Snapshot(out);
  // The rerun at a much larger size must write new pictures that no longer fit.
  disk.Fill();
  const ProgramRun full = RunCatalog("--size 1024 -o " + Quoted(out) + " " + Quoted(lib));
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write " + out.string() + "/thumbs/"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find(": No space left on device; the last catalogue was kept as it was\n"), std::string::npos)
      << full.err;
  // The only message is the catalogue's own, with no text from libpng.
  EXPECT_EQ(full.err.find("libpng"), std::string::npos) << full.err;
  EXPECT_EQ(Snapshot(out), before);
}

TEST(CatalogProgram, Version) {
  const ProgramRun run = RunCatalog("--version");
  EXPECT_EQ(run.status, 0);
  // The version line on standard output, from the build's version.
  EXPECT_EQ(run.out, std::string("fenwix-catalog ") + FENWIX_VERSION + "\n");
}

}  // namespace
}  // namespace fenwix::catalog
