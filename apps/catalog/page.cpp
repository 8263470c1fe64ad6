#include "catalog/page.h"

#include <algorithm>
#include <map>

#include "preview/menutext.h"

namespace fenwix::catalog {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

bool IsHexColor(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// 1234567 -> "1,234,567"
std::string Grouped(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string_view SourceText(std::string_view source) {
  if (source == "edr") return "colours from the .edr file beside it";
  if (source == "txt") return "colours from the .txt file beside it";
  if (source == "col") return "colours from the .col file beside it";
  if (source == "design") return "the design's own colours";
  return "default colours";
}

constexpr std::string_view kStyle = R"(
*{box-sizing:border-box}
body{margin:0;font:14px/1.35 system-ui,sans-serif;color:#222;background:#f3f2ee}
header{position:sticky;top:0;z-index:1;background:#fff;border-bottom:1px solid #d6d6d0;padding:.6rem 1rem}
h1{margin:0;font-size:1.3rem}
.made{color:#666;margin:.1rem 0 .5rem}
.controls{display:flex;flex-wrap:wrap;gap:.5rem;align-items:center}
.controls input{flex:1 1 16rem;padding:.35rem .5rem;font:inherit}
.controls select{padding:.3rem;font:inherit}
main{padding:1rem}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(14rem,1fr));gap:.8rem}
.card{background:#fff;border:1px solid #d6d6d0;border-radius:6px;padding:.6rem;break-inside:avoid}
.card[hidden]{display:none}
.card img{display:block;width:100%;aspect-ratio:1;object-fit:contain;border-radius:3px;background:#fff;
  -webkit-print-color-adjust:exact;print-color-adjust:exact}
.card h2{font-size:1rem;margin:.4rem 0 0;overflow-wrap:anywhere}
.folder{color:#666;margin:0 0 .3rem;font-size:.85rem;overflow-wrap:anywhere}
dl{display:grid;grid-template-columns:auto 1fr;gap:.1rem .6rem;margin:.2rem 0;font-size:.85rem}
dt{color:#666}
dd{margin:0;white-space:nowrap}
.threads{list-style:none;padding:0;margin:.3rem 0 0;display:flex;flex-wrap:wrap;gap:.15rem .6rem;
  font:12px ui-monospace,monospace}
.thread{font-family:system-ui,sans-serif}
.sw{display:inline-block;width:.9rem;height:.9rem;margin-right:.25rem;vertical-align:-2px;
  border:1px solid #0006;border-radius:2px;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.source{color:#666;font-size:.8rem;margin:.3rem 0 0}
#failed{padding:0 1rem 1rem}
#failed table{border-collapse:collapse;background:#fff;width:100%}
#failed th,#failed td{border:1px solid #d6d6d0;padding:.25rem .5rem;text-align:left;overflow-wrap:anywhere}
@media print{
  @page{size:A4;margin:10mm}
  body{background:#fff;font-size:8.5pt}
  header{position:static;border:0;padding:0 0 3mm}
  .controls{display:none}
  #failed{padding:0}
  /* The outer borders stay clear of the margin's edge, where printers clip. */
  .cards{grid-template-columns:repeat(4,minmax(0,1fr));gap:3mm;padding:0 1mm}
  .card{border:.3mm solid #999;border-radius:0;padding:2mm;break-inside:avoid;page-break-inside:avoid}
  .card img{height:28mm}
  .card h2{font-size:9pt;margin-top:1mm}
  .folder,dl{font-size:7pt;margin:0}
  dd{white-space:normal}
  .threads{font-size:6.5pt;gap:0 2mm}
  .sw{width:2.2mm;height:2.2mm}
  .source{font-size:6.5pt;margin-top:1mm}
  #failed{break-before:page}
}
)";

// Filter by format and text, sort by name, size or stitches: the cards stay
// the page's only data, so the page works the same from any folder. A view
// can be named in the address: index.html?q=rose&format=PES&sort=stitches.
constexpr std::string_view kScript = R"(
(function () {
  const list = document.getElementById('cards');
  const search = document.getElementById('search');
  const format = document.getElementById('format');
  const order = document.getElementById('sort');
  const count = document.getElementById('count');
  // Read every card once: a library of thousands must not touch the DOM per
  // comparison or per keystroke more than it must.
  const cards = Array.from(list.querySelectorAll('.card'), (card) => ({
    card,
    name: card.dataset.name,
    folder: card.dataset.folder,
    format: card.dataset.format,
    text: (card.dataset.name + ' ' + card.dataset.folder).toLowerCase(),
    size: Number(card.dataset.size),
    stitches: Number(card.dataset.stitches),
  }));
  const collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});
  function filter() {
    const text = search.value.trim().toLowerCase(), f = format.value;
    let n = 0;
    for (const c of cards) {
      const hide = (f !== '' && c.format !== f) || (text !== '' && !c.text.includes(text));
      if (c.card.hidden !== hide) c.card.hidden = hide;
      if (!hide) n++;
    }
    count.textContent = n + ' of ' + cards.length + ' shown';
  }
  function sort() {
    const key = order.value;
    cards.sort(key === 'name'
      ? (a, b) => collator.compare(a.name, b.name) || collator.compare(a.folder, b.folder)
      : (a, b) => b[key] - a[key]);
    const run = document.createDocumentFragment();
    for (const c of cards) run.append(c.card);
    list.append(run);
  }
  // The view comes from the address, whatever the case of its values, and
  // goes back into it on each change, so a reload or a shared link keeps it.
  const view = new URLSearchParams(location.search);
  function pick(select, wanted, fallback) {
    const match = Array.from(select.options).find((o) => o.value.toLowerCase() === wanted.toLowerCase());
    select.value = match ? match.value : fallback;
  }
  search.value = view.get('q') || '';
  pick(format, view.get('format') || '', '');
  pick(order, view.get('sort') || 'name', 'name');
  function remember() {
    const next = new URLSearchParams();
    const text = search.value.trim();
    if (text !== '') next.set('q', text);
    if (format.value !== '') next.set('format', format.value);
    if (order.value !== 'name') next.set('sort', order.value);
    const query = next.toString();
    try {
      history.replaceState(null, '', location.pathname + (query ? '?' + query : '') + location.hash);
    } catch (e) {
      // Some browsers refuse it for pages opened from disk; the view still works.
    }
  }
  search.addEventListener('input', () => { filter(); remember(); });
  format.addEventListener('change', () => { filter(); remember(); });
  order.addEventListener('change', () => { sort(); remember(); });
  // The page comes sorted by name; another order only when the address asks.
  if (order.value !== 'name') sort();
  filter();
})();
)";

// The thread sequence in sewing order: a swatch, the name where known and
// the stitches of each block; a record without it lists the colours used.
void WriteThreads(std::ostream& out, const Card& card) {
  if (card.blocks.empty()) {
    out << "<ul class=\"threads\">";
    for (const std::string& color : card.threads) {
      if (!IsHexColor(color)) continue;
      out << "<li><span class=\"sw\" style=\"background:" << color << "\"></span>" << color << "</li>";
    }
    out << "</ul>\n";
    return;
  }
  out << "<ol class=\"threads sequence\" aria-label=\"Thread sequence\">";
  for (const CardBlock& block : card.blocks) {
    if (!IsHexColor(block.color)) continue;
    out << "<li data-color=\"" << block.color << "\" data-stitches=\"" << block.stitches << "\" title=\""
        << block.color << "\"><span class=\"sw\" style=\"background:" << block.color << "\"></span>";
    if (!block.name.empty()) out << "<span class=\"thread\">" << EscapeHtml(block.name) << "</span> ";
    out << Grouped(block.stitches) << "</li>";
  }
  out << "</ol>\n";
}

void WriteCard(std::ostream& out, const Card& card) {
  const std::int64_t area = static_cast<std::int64_t>(card.width) * card.height;
  out << "<article class=\"card\" data-name=\"" << EscapeHtml(card.name) << "\" data-folder=\""
      << EscapeHtml(card.folder) << "\" data-format=\"" << EscapeHtml(card.format) << "\" data-size=\"" << area
      << "\" data-stitches=\"" << card.stitches << "\">\n";
  // Lazy: a library of thousands would otherwise decode every picture at
  // once; printing still loads them all.
  if (!card.thumbnail.empty()) {
    // Laid over the design's background, as the menu picture is drawn.
    out << "<img loading=\"lazy\" decoding=\"async\" src=\"" << EscapeHtml(card.thumbnail) << "\" alt=\"\"";
    if (IsHexColor(card.background)) out << " style=\"background:" << card.background << "\"";
    out << ">\n";
  }
  out << "<h2>" << EscapeHtml(card.name) << "</h2>\n<p class=\"folder\">" << EscapeHtml(card.folder) << "</p>\n";
  out << "<dl><dt>Format</dt><dd>" << EscapeHtml(card.format) << "</dd>"
      << "<dt>Size</dt><dd>" << FormatDesignSize(false, true, card.width) << " \xC3\x97 "
      << FormatDesignSize(true, true, card.height) << "<br>" << FormatDesignSize(false, false, card.width)
      << " \xC3\x97 " << FormatDesignSize(false, false, card.height) << " in</dd>"
      << "<dt>Stitches</dt><dd>" << Grouped(card.stitches) << "</dd>"
      << "<dt>Thread changes</dt><dd>" << Grouped(card.thread_changes) << "</dd></dl>\n";
  WriteThreads(out, card);
  out << "<p class=\"source\">" << SourceText(card.color_source) << "</p>\n</article>\n";
}

}  // namespace

std::string EscapeHtml(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(bytes, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += kReplacement;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

void WritePage(std::ostream& out, const Page& page) {
  std::map<std::string, std::size_t> formats;
  for (const Card& card : page.cards) ++formats[card.format];
  const std::size_t designs = page.cards.size() + page.failed.size();

  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" << kGeneratorMeta << "\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << EscapeHtml(page.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  out << "<header>\n<h1>" << EscapeHtml(page.title) << "</h1>\n<p class=\"made\">" << Grouped(designs)
      << (designs == 1 ? " design: " : " designs: ") << Grouped(page.cards.size()) << " shown, " << Grouped(page.failed.size())
      << " could not be shown";
  if (!page.unreadable.empty()) {
    out << " \xC2\xB7 " << Grouped(page.unreadable.size())
        << (page.unreadable.size() == 1 ? " folder" : " folders") << " could not be read";
  }
  if (!page.made.empty()) out << " \xC2\xB7 made " << EscapeHtml(page.made);
  out << "</p>\n<div class=\"controls\">\n"
      << "<input id=\"search\" type=\"search\" placeholder=\"Search names and folders\" aria-label=\"Search\">\n"
      << "<select id=\"format\" aria-label=\"Format\"><option value=\"\">All formats</option>";
  for (const auto& [format, count] : formats) {
    out << "<option value=\"" << EscapeHtml(format) << "\">" << EscapeHtml(format) << " (" << count << ")</option>";
  }
  out << "</select>\n<select id=\"sort\" aria-label=\"Sort\"><option value=\"name\">Sort by name</option>"
      << "<option value=\"size\">Sort by size</option><option value=\"stitches\">Sort by stitches</option>"
      << "</select>\n<span id=\"count\"></span>\n</div>\n</header>\n";

  out << "<main class=\"cards\" id=\"cards\">\n";
  for (const Card& card : page.cards) WriteCard(out, card);
  out << "</main>\n";

  out << "<section id=\"failed\">\n<h2>Files that could not be shown (" << Grouped(page.failed.size()) << ")</h2>\n";
  if (page.failed.empty()) {
    out << "<p>Every design could be shown.</p>\n";
  } else {
    out << "<table>\n<thead><tr><th>File</th><th>Folder</th><th>Reason</th></tr></thead>\n<tbody>\n";
    for (const FailedFile& failed : page.failed) {
      out << "<tr class=\"failure\"><td>" << EscapeHtml(failed.name) << "</td><td>" << EscapeHtml(failed.folder)
          << "</td><td>" << EscapeHtml(failed.reason) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  if (!page.unreadable.empty()) {
    out << "<h2>Folders that could not be read (" << Grouped(page.unreadable.size()) << ")</h2>\n"
        << "<p>The designs under them are shown as the last run found them.</p>\n"
        << "<table>\n<thead><tr><th>Folder</th><th>Where</th><th>Reason</th></tr></thead>\n<tbody>\n";
    for (const UnreadableEntry& folder : page.unreadable) {
      out << "<tr class=\"unreadable\"><td>" << EscapeHtml(folder.folder) << "</td><td>" << EscapeHtml(folder.path)
          << "</td><td>" << EscapeHtml(folder.reason) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  out << "</section>\n<script>" << kScript << "</script>\n</body>\n</html>\n";
}

}  // namespace fenwix::catalog
