// The catalogue page: index.html (style and script inline, no network) and
// beside it the designs' records as a compact script it loads, so that the
// page stays small and opens from disk; the page draws only the cards near
// the screen. The files that could not be shown are listed in the page.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fenwix::catalog {

// One thread of the sequence, as the JSON's "blocks" give it.
struct CardBlock {
  std::string color;  // "#rrggbb"; anything else is not drawn
  std::int64_t stitches = 0;
  std::string name;   // empty when unknown
};

struct Card {
  std::string name;       // file name, bytes as on disk
  std::string folder;     // shown folder, bytes as on disk
  std::string thumbnail;  // URL relative to the page; empty for none
  std::string format;     // "PES"
  std::int32_t width = 0;   // tenths of a millimetre
  std::int32_t height = 0;
  std::int64_t stitches = 0;
  std::int64_t thread_changes = 0;
  std::vector<std::string> threads;  // "#rrggbb"; anything else is not drawn
  // The thread sequence in sewing order, shown instead of `threads` when
  // known (a catalogue written before it was recorded has none).
  std::vector<CardBlock> blocks;
  std::string color_source;          // as in the JSON: edr, txt, col, design, default
  std::string background;            // "#rrggbb" behind the transparent picture; else white
  std::int64_t colours = 0;          // distinct colours
  std::int64_t modified = 0;         // the design file's modification time, seconds since 1970
};

// The changes of colour a machine makes: one fewer than the colour blocks
// (the menu's thread changes count threads, one more).
std::int64_t ColourChanges(const Card& card);

struct FailedFile {
  std::string name;
  std::string folder;
  std::string reason;
};

// A folder that could not be read: the designs under it are shown as the
// last run found them.
struct UnreadableEntry {
  std::string folder;  // shown folder
  std::string path;    // where it is, bytes as on disk
  std::string reason;
};

struct Page {
  std::string title = "Design catalogue";
  std::string made;  // when, shown under the title
  std::vector<Card> cards;
  std::vector<FailedFile> failed;
  std::vector<UnreadableEntry> unreadable;
};

// In every page's head: how a later run knows the folder holds a catalogue of ours.
inline constexpr std::string_view kGeneratorMeta = "<meta name=\"generator\" content=\"fenwix-catalog\">";

// Text made safe for HTML content and quoted attribute values: the five
// markup characters become references, control characters and bytes that are
// not UTF-8 become U+FFFD.
std::string EscapeHtml(std::string_view bytes);

// The name of the records' script beside the page.
inline constexpr std::string_view kDataName = "designs.js";

// The page; its cards come from the records' script.
void WritePage(std::ostream& out, const Page& page);

// The records' script: the cards in the given order (the page's order by
// name), with folders, formats, colours and thread names each stored once.
void WriteData(std::ostream& out, const Page& page);

}  // namespace fenwix::catalog
