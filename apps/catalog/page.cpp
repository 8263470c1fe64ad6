/*
 * Writes the catalogue as one HTML page plus a script of records that the page loads beside it.
 * WritePage writes the head and style, a header with counts and the filter controls, an empty card
 * grid, and tables of failed files and unreadable folders. It then writes a deferred script tag
 * for kDataName, the first kFirstCards records inline as window.fenwixFirst, and kScript.
 * WriteData writes every record as window.fenwixCatalog, which the page's script takes up when
 * that tag loads. Both go through WriteDataLiteral, which turns the cards into columns of numbers
 * indexing small tables of texts, as JSON inside a JSON.parse string literal. Every text passes
 * through EscapeHtml or WriteJsonText, so malformed UTF-8 becomes U+FFFD.
 */
#include "catalog/page.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>

#include "preview/menutext.h"

namespace fenwix::catalog {

namespace {

// Written for each byte that starts no well-formed UTF-8 sequence, and for control characters, in
// both the HTML and the JSON output.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // Bytes are read as unsigned so that they compare against the 0x80 to 0xFF ranges below; callers
  // pass only an `i` inside `s`.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // These are the limits of the second byte, narrowed below for four lead bytes; every later byte
  // must be a continuation byte, 0x80 to 0xBF.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are excluded because they could only encode a code point below 0x80 in two bytes,
  // which is an overlong form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // With E0 the second byte must be at least A0: E0 A0 80 is U+0800, the first three-byte code
    // point, while E0 9F BF is rejected.
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 80 80 would be U+110000, so after F4 the second byte stops at 8F.
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes, C0, C1, F5 to FF and ASCII start no multi-byte sequence here.
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before any byte past the end is read: E2
  // 82 as the last two bytes gives 0.
  if (i + length > s.size()) return 0;
  // The second byte is checked against the narrowed range and the rest against the plain
  // continuation range, so one bad byte anywhere rejects the whole sequence.
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Copies the UTF-8 sequence at `i`, or U+FFFD for a byte that starts none,
// and moves `i` past it.
void CopyUtf8Sequence(std::string& out, std::string_view bytes, std::size_t& i) {
  // A length of 0 replaces only the lead byte and moves one byte on, so the byte after it is tried
  // again as a start: E2 82 41 becomes two replacements and then 'A'.
  const std::size_t length = Utf8Length(bytes, i);
  if (length == 0) {
    out += kReplacement;
    ++i;
    return;
  }
  // A well-formed sequence is copied unchanged, all of its bytes at once.
  out.append(bytes.substr(i, length));
  i += length;
}

// Accepts only '#' followed by exactly six hex digits of either case; "#abc" and "#abcdefg" both
// fail, and ColourIndex turns them into -1.
bool IsHexColor(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// 1234567 -> "1,234,567"
std::string Grouped(std::int64_t value) {
  // The digits of the absolute value are grouped, and the sign is added back at the end.
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits left, counting i, are a multiple of three: for
    // "1234567" that is before i=1 (6 left) and i=4 (3 left), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// Where the colours came from, as the records name it; the page shows the text.
constexpr std::string_view kSources[] = {"edr", "txt", "col", "design", "default"};

// The hoops a design may have to fit, in millimetres, either way round.
struct Hoop {
  // In millimetres; the script multiplies by ten to compare with card sizes in tenths of a
  // millimetre, and accepts the design either way round.
  int width;
  int height;
};
// Each hoop becomes a select option with the value WIDTHxHEIGHT, for example "130x180", which the
// script splits on 'x'.
constexpr Hoop kHoops[] = {{100, 100}, {130, 180}, {200, 200}, {200, 300}, {360, 200}};

// Records written into the page itself: more than the first screen and the
// one below it hold on a 5K display.
constexpr std::size_t kFirstCards = 500;

// Colour counts listed one by one; the rest share the last entry.
constexpr std::int64_t kColourChoices = 12;

// On screen the script positions each card absolutely inside .cards and sets the container's
// height. The print rules undo that with a four-column grid, and !important overrides the inline
// heights and widths the script wrote.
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
.cards{position:relative}
.card{position:absolute;display:flex;flex-direction:column;background:#fff;border:1px solid #d6d6d0;
  border-radius:6px;padding:.6rem;overflow:hidden;break-inside:avoid}
.card img,.card .noimg{display:block;width:100%;aspect-ratio:1;object-fit:contain;border-radius:3px;
  background:#fff;flex:none;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.card h2{font-size:1rem;margin:.4rem 0 0;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.folder{color:#666;margin:0 0 .3rem;font-size:.85rem;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
dl{display:grid;grid-template-columns:auto 1fr;gap:.1rem .6rem;margin:.2rem 0;font-size:.85rem}
dt{color:#666;white-space:nowrap}
dd{margin:0;white-space:nowrap}
.threads{list-style:none;padding:0;margin:.3rem 0 0;display:flex;flex-wrap:wrap;align-content:flex-start;
  gap:.15rem .6rem;font:12px ui-monospace,monospace;flex:1 1 0;min-height:0;overflow:auto}
.thread{font-family:system-ui,sans-serif}
.sw{display:inline-block;width:.9rem;height:.9rem;margin-right:.25rem;vertical-align:-2px;
  border:1px solid #0006;border-radius:2px;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.source{color:#666;font-size:.8rem;margin:.3rem 0 0}
.empty{color:#666}
#failed{padding:0 1rem 1rem}
#failed table{border-collapse:collapse;background:#fff;width:100%}
#failed th,#failed td{border:1px solid #d6d6d0;padding:.25rem .5rem;text-align:left;overflow-wrap:anywhere}
@media print{
  @page{size:A4;margin:10mm}
  body{background:#fff;font-size:8.5pt}
  header{position:static;border:0;padding:0 0 3mm}
  .controls{display:none}
  main{padding:0}
  #failed{padding:0}
  /* Every card of the view in the flow; the outer borders stay clear of the
     margin's edge, where printers clip. */
  .cards{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:3mm;padding:0 1mm;height:auto!important}
  /* A printed card is a handful of elements, its text in lines: the browser's
     print costs memory for every element of the document, and a view of
     10,000 cards in the screen's markup does not fit in memory. Rounded clips
     and see-through borders are drawn as pictures on paper, several times
     slower to print and twice the size. */
  .card{position:static;display:block;height:auto!important;width:auto!important;overflow:visible;
    border:.3mm solid #999;border-radius:0;padding:2mm;break-inside:avoid;page-break-inside:avoid;
    white-space:pre-line;overflow-wrap:anywhere;font-size:7pt}
  .card img{height:28mm;border-radius:0;margin-bottom:1mm}
  .card b{font-size:9pt}
  /* The thread sequence, a thread a line beside its swatch; the swatches are
     the element's background, a grey square under each colour. */
  .card .seq{white-space:pre;overflow:hidden;text-overflow:ellipsis;font-size:6.5pt;line-height:2.8mm;
    margin:1mm 0;padding-left:3mm;background-repeat:no-repeat;
    -webkit-print-color-adjust:exact;print-color-adjust:exact}
  #failed{break-before:page}
}
)";

// The cards come from the records' script; only those on screen and a
// screen or two around them are in the document, so opening the page, a
// keystroke or a new order cost the same at any library size. Search,
// filters and sort work on the records. The view is kept in the address:
// index.html?q=rose&format=PES&hoop=130x180&colours=3&sort=stitches.
constexpr std::string_view kScript = R"(
(function () {
  'use strict';
  // The records by field, a column each: a library of 100,000 is a few
  // dozen arrays, not 100,000 objects. The page holds the first cards, drawn
  // at once; the whole library's records follow from the script beside it.
  let loaded = 0, total = 0, complete = false, blockText = '';
  let NAME, FOLDER, FORMAT, THUMB, WIDTH, HEIGHT, STITCHES, COLOURS, CHANGES, MODIFIED, SOURCE, BACKGROUND, BLOCKS,
    FOLDERS, FORMATS, COLORS, THREADS, formatIndex;
  function use(records) {
    const data = records || {};
    const column = (key) => data[key] || [];
    loaded = column('width').length;
    total = Math.max(loaded, Number(data.total) || 0);
    const lines = (key) => (loaded > 0 ? String(data[key]).split('\n') : []);
    NAME = lines('name'); FOLDER = column('folder'); FORMAT = column('format'); THUMB = lines('thumb');
    WIDTH = column('width'); HEIGHT = column('height'); STITCHES = column('stitches'); COLOURS = column('colours');
    CHANGES = column('changes'); MODIFIED = column('modified'); SOURCE = column('source');
    BACKGROUND = column('background'); BLOCKS = lines('blocks');
    blockText = loaded > 0 ? String(data.blocks) : '';
    FOLDERS = column('folders'); FORMATS = column('formats'); COLORS = column('colors'); THREADS = column('names');
    formatIndex = new Map(FORMATS.map((f, i) => [f, i]));
  }
  use(window.fenwixFirst);
  const SOURCES = ['colours from the .edr file beside it', 'colours from the .txt file beside it',
    'colours from the .col file beside it', "the design's own colours", 'default colours'];
  const grid = document.getElementById('cards');
  const search = document.getElementById('search');
  const format = document.getElementById('format');
  const hoop = document.getElementById('hoop');
  const colours = document.getElementById('colours');
  const order = document.getElementById('sort');
  const count = document.getElementById('count');

  function esc(text) {
    return String(text).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
  }
  function grouped(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }
  // Tenths of a millimetre as inches with two places, halves to even.
  function inches(tenths) {
    const units = tenths * 100;
    let q = Math.floor(units / 254);
    const r = units - q * 254;
    if (2 * r > 254 || (2 * r === 254 && q % 2 === 1)) q++;
    return Math.floor(q / 100) + '.' + String(q % 100).padStart(2, '0');
  }
  function mm(tenths) {
    return Math.floor(tenths / 10) + '.' + (tenths % 10);
  }
  function thumbnail(t) {
    return t.indexOf('/') >= 0 ? t : 'thumbs/' + t + '.png';
  }
  function cardHtml(i) {
    let html = THUMB[i] !== ''
      ? '<img src="' + esc(thumbnail(THUMB[i])) + '" alt="" decoding="async"' +
        (BACKGROUND[i] >= 0 ? ' style="background:' + COLORS[BACKGROUND[i]] + '"' : '') + '>'
      : '<div class="noimg"></div>';
    // The sequence: colour, stitches and thread name of each block, as numbers.
    const b = BLOCKS[i] === '' ? [] : BLOCKS[i].split(',').map(Number);
    let seq = '';
    for (let k = 0; k + 2 < b.length; k += 3) {
      const color = COLORS[b[k]], stitches = b[k + 1], name = b[k + 2] > 0 ? THREADS[b[k + 2]] : '';
      seq += '<li data-color="' + color + '"' + (stitches >= 0 ? ' data-stitches="' + stitches + '"' : '') +
        ' title="' + color + '"><span class="sw" style="background:' + color + '"></span>' +
        (name ? '<span class="thread">' + esc(name) + '</span> ' : '') + (stitches >= 0 ? grouped(stitches) : color) +
        '</li>';
    }
    html += '<h2 title="' + esc(NAME[i]) + '">' + esc(NAME[i]) + '</h2><p class="folder" title="' +
      esc(FOLDERS[FOLDER[i]]) + '">' + esc(FOLDERS[FOLDER[i]]) + '</p>' +
      '<dl><dt>Format</dt><dd>' + esc(FORMATS[FORMAT[i]]) + '</dd>' +
      '<dt>Size</dt><dd>' + mm(WIDTH[i]) + ' \u00d7 ' + mm(HEIGHT[i]) + ' mm<br>' + inches(WIDTH[i]) +
      ' \u00d7 ' + inches(HEIGHT[i]) + ' in</dd>' +
      '<dt>Stitches</dt><dd>' + grouped(STITCHES[i]) + '</dd>' +
      '<dt>Colours</dt><dd>' + grouped(COLOURS[i]) + '</dd>' +
      '<dt>Colour changes</dt><dd>' + grouped(CHANGES[i]) + '</dd></dl>' +
      '<ol class="threads sequence" aria-label="Thread sequence">' + seq + '</ol>' +
      '<p class="source">' + (SOURCES[SOURCE[i]] || SOURCES[4]) + '</p>';
    return html;
  }

  // Search: the names in one string, a line each, looked through once a
  // word, its hits turned into records by where the lines start; folders,
  // formats and thread names each once in their short lists.
  let names = null, starts = null, lower = null, threadStart = null, threadIds = null;
  function nameText() {
    if (names !== null) return;
    // Each name lowered alone: lowering may change a text's length.
    lower = NAME.map((n) => n.toLowerCase());
    names = lower.join('\n');
    starts = new Float64Array(total + 1);
    let at = 0;
    for (let i = 0; i < total; i++) {
      starts[i] = at;
      at += lower[i].length + 1;
    }
    starts[total] = at;
  }
  // The thread names of the records, record i's at threadIds[threadStart[i]]
  // up to the next record's: read once from the sequences' text, digit by digit.
  function threadIndex() {
    if (threadStart !== null) return;
    threadStart = new Uint32Array(total + 1);
    // A block is three numbers and their commas: at most one name in six characters.
    threadIds = new Uint32Array(Math.floor(blockText.length / 6) + 1);
    let n = 0, record = 0, field = 0, value = 0;
    for (let at = 0; at <= blockText.length; at++) {
      const c = at < blockText.length ? blockText.charCodeAt(at) : 10;
      if (c >= 48 && c <= 57) {
        value = value * 10 + c - 48;
      } else if (c === 44 || c === 10) {
        if (field % 3 === 2 && value > 0) threadIds[n++] = value;
        field++;
        value = 0;
        if (c === 10) {
          threadStart[++record] = n;
          field = 0;
        }
      }
    }
  }
  const lowered = (list) => list.map((t) => t.toLowerCase());
  let folderTexts = null, formatTexts = null, threadTexts = null;
  // The last search and its hits: a search that extends it looks only at
  // those when they are few (through many, one pass over all names is faster).
  const NARROW = 8;
  let lastText = '', lastHits = null, lastCount = 0;
  // The records whose name, folder, format or a thread name holds every word.
  function matching(text) {
    nameText();
    folderTexts = folderTexts || lowered(FOLDERS);
    formatTexts = formatTexts || lowered(FORMATS);
    threadTexts = threadTexts || lowered(THREADS);
    const words = text.split(/\s+/);
    // Whatever holds the longer text's words held the shorter one's.
    const narrow = lastHits !== null && text.startsWith(lastText) && lastCount * NARROW < total;
    let hits = narrow ? lastHits.slice() : null;
    for (const word of words) {
      const folders = folderTexts.map((t) => t.includes(word));
      const formats = formatTexts.map((t) => t.includes(word));
      const threads = threadTexts.map((t) => t.includes(word));
      const anyThread = threads.some((hit) => hit);
      if (anyThread) threadIndex();
      const threadHit = (i) => {
        for (let j = threadStart[i]; j < threadStart[i + 1]; j++) if (threads[threadIds[j]]) return true;
        return false;
      };
      if (narrow) {
        for (let i = 0; i < total; i++) {
          if (hits[i] && !(lower[i].includes(word) || folders[FOLDER[i]] || formats[FORMAT[i]] ||
              (anyThread && threadHit(i)))) hits[i] = 0;
        }
        continue;
      }
      const found = new Uint8Array(total);
      let record = 0;
      for (let at = names.indexOf(word); at >= 0; at = names.indexOf(word, at + 1)) {
        while (starts[record + 1] <= at) record++;
        found[record] = 1;
      }
      for (let i = 0; i < total; i++) if (folders[FOLDER[i]] || formats[FORMAT[i]]) found[i] = 1;
      if (anyThread) for (let i = 0; i < total; i++) if (!found[i] && threadHit(i)) found[i] = 1;
      if (hits) for (let i = 0; i < total; i++) hits[i] &= found[i];
      else hits = found;
    }
    lastText = text;
    lastHits = hits;
    lastCount = 0;
    for (let i = 0; i < total; i++) lastCount += hits[i];
    return hits;
  }

  // Orders of the records: by name as stored, the others made when first
  // asked for; equal keys keep the order by name.
  const orders = new Map();
  const KEYS = {
    size: (i) => WIDTH[i] * HEIGHT[i], stitches: (i) => STITCHES[i], colours: (i) => COLOURS[i],
    date: (i) => MODIFIED[i],
  };
  function ordered(sort) {
    if (orders.has(sort)) return orders.get(sort);
    const index = new Uint32Array(total);
    for (let i = 0; i < total; i++) index[i] = i;
    if (sort === 'name' || sort === 'name-desc') {
      if (sort === 'name-desc') index.reverse();
      orders.set(sort, index);
      return index;
    }
    // The plain value is the larger (or newer) first, as before; "-asc" the
    // other way; both made by one sort.
    const ascending = sort.endsWith('-asc');
    const wanted = ascending ? sort.slice(0, -4) : sort;
    const field = KEYS[wanted] ? wanted : 'stitches';
    const get = KEYS[field];
    const key = new Float64Array(total);
    let low = Infinity, high = -Infinity;
    for (let i = 0; i < total; i++) {
      key[i] = get(i);
      low = Math.min(low, key[i]);
      high = Math.max(high, key[i]);
    }
    // Key and name order packed in one exact number, sorted without a
    // comparison function, which is many times faster.
    const scale = 2 ** Math.ceil(Math.log2(total + 1));
    if (total > 0 && (high - low + 1) * scale < Number.MAX_SAFE_INTEGER) {
      const packed = new Float64Array(total);
      for (let i = 0; i < total; i++) packed[i] = (key[i] - low) * scale + i;
      packed.sort();
      for (let k = 0; k < total; k++) index[k] = packed[k] % scale;
    } else {
      index.sort((a, b) => key[a] - key[b] || a - b);
    }
    // The other way: the runs of equal keys from the last, each still in name order.
    const descending = new Uint32Array(total);
    let out = 0;
    for (let end = total; end > 0;) {
      let start = end - 1;
      while (start > 0 && key[index[start - 1]] === key[index[start]]) start--;
      for (let k = start; k < end; k++) descending[out++] = index[k];
      end = start;
    }
    orders.set(field + '-asc', index);
    orders.set(field, descending);
    orders.set(sort, ascending ? index : descending);
    return orders.get(sort);
  }

  let view = new Uint32Array(0);
  function filter() {
    const text = search.value.trim().toLowerCase();
    // Until the whole library's records are in, only the first cards in name order can be shown.
    if (!complete && (text !== '' || format.value !== '' || hoop.value !== '' || colours.value !== '' ||
        order.value !== 'name')) return;
    const f = format.value === '' ? -1 : (formatIndex.has(format.value) ? formatIndex.get(format.value) : -2);
    let hoopW = 0, hoopH = 0;
    if (hoop.value !== '') {
      const [w, h] = hoop.value.split('x').map(Number);
      hoopW = w * 10;
      hoopH = h * 10;
    }
    let fewest = 0, most = Infinity;
    if (colours.value !== '') {
      fewest = parseInt(colours.value, 10);
      most = colours.value.endsWith('+') ? Infinity : fewest;
    }
    const source = ordered(order.value);
    if (text === '') lastHits = null;
    const all = text === '' && f === -1 && hoopW === 0 && colours.value === '';
    if (all) {
      view = source;
    } else {
      const hits = text !== '' ? matching(text) : null;
      const out = new Uint32Array(total);
      let n = 0;
      for (let k = 0; k < total; k++) {
        const i = source[k];
        if (hits && !hits[i]) continue;
        if (f !== -1 && FORMAT[i] !== f) continue;
        const w = WIDTH[i], h = HEIGHT[i];
        if (hoopW && !((w <= hoopW && h <= hoopH) || (w <= hoopH && h <= hoopW))) continue;
        if (COLOURS[i] < fewest || COLOURS[i] > most) continue;
        out[n++] = i;
      }
      view = out.subarray(0, n);
    }
    count.textContent = grouped(view.length) + ' of ' + grouped(total) + ' shown';
    layout();
  }

  // The grid: columns as wide as fit, every card the same height; the
  // document's height is the whole view's, the cards only those near.
  const GAP = 13, MIN_WIDTH = 250, TEXT_HEIGHT = 256, BUFFER_SCREENS = 1;
  // Browsers lay out no element taller than about 33 million pixels.
  const MAX_HEIGHT = 30000000;
  let columns = 1, cardWidth = MIN_WIDTH, rowHeight = 0, height = 0, fullHeight = 0, gridWidth = 0, gridTop = 0;
  const shown = new Map();  // record index -> its card element
  const spare = [];
  let printing = false;
  // Read from the document only when the window changes size: reading it
  // after each change of the cards would lay the page out twice a keystroke.
  function measure() {
    gridWidth = grid.clientWidth;
    gridTop = grid.getBoundingClientRect().top + window.scrollY;
  }
  function layout() {
    columns = Math.max(1, Math.floor((gridWidth + GAP) / (MIN_WIDTH + GAP)));
    cardWidth = (gridWidth - GAP * (columns - 1)) / columns;
    rowHeight = Math.round(cardWidth + TEXT_HEIGHT) + GAP;
    const rows = Math.ceil(view.length / columns);
    fullHeight = rows * rowHeight;
    height = Math.min(fullHeight, MAX_HEIGHT);
    grid.style.height = height + 'px';
    draw();
  }
  function release(card) {
    card.remove();
    card.innerHTML = '';
    spare.push(card);
  }
  function draw() {
    if (printing) return;
    const screen = window.innerHeight;
    const reach = Math.max(0, Math.min(window.scrollY - gridTop, height - screen));
    // Where the screen is in the whole view; the same as `reach` unless the view is taller than a browser lays out.
    const at = height < fullHeight && height > screen ? reach / (height - screen) * (fullHeight - screen) : reach;
    const firstRow = Math.max(0, Math.floor((at - BUFFER_SCREENS * screen) / rowHeight));
    const lastRow = Math.floor((at + (1 + BUFFER_SCREENS) * screen) / rowHeight);
    const first = firstRow * columns, last = Math.min(view.length, (lastRow + 1) * columns);
    const wanted = new Set();
    for (let k = first; k < last; k++) wanted.add(view[k]);
    for (const [i, card] of shown) {
      if (!wanted.has(i)) {
        release(card);
        shown.delete(i);
      }
    }
    const fragment = document.createDocumentFragment();
    for (let k = first; k < last; k++) {
      const i = view[k];
      if (i >= loaded) continue;
      let card = shown.get(i);
      if (!card) {
        card = spare.pop() || document.createElement('article');
        card.className = 'card';
        card.innerHTML = cardHtml(i);
        shown.set(i, card);
        fragment.append(card);
      }
      const row = Math.floor(k / columns), column = k % columns;
      card.style.cssText = 'top:' + (row * rowHeight - at + reach) + 'px;left:' + column * (cardWidth + GAP) +
        'px;width:' + cardWidth + 'px;height:' + (rowHeight - GAP) + 'px';
    }
    grid.append(fragment);
  }
  let pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  }
  window.addEventListener('scroll', redraw, {passive: true});
  window.addEventListener('resize', () => {
    if (printing) return;
    measure();
    layout();
  });

  // A card as printed: the picture, a bold name and lines of text, the
  // thread sequence one element whose background draws the swatches.
  const LINE = 28, SWATCH = 22, INSET = 2;  // tenths of a millimetre
  const tenths = (t) => t / 10 + 'mm';
  function printedCard(i) {
    const b = BLOCKS[i] === '' ? [] : BLOCKS[i].split(',').map(Number);
    const lines = [], stops = [];
    for (let k = 0; k + 2 < b.length; k += 3) {
      const color = COLORS[b[k]], stitches = b[k + 1], name = b[k + 2] > 0 ? THREADS[b[k + 2]] : '';
      const top = lines.length * LINE;
      stops.push(color + ' ' + tenths(top) + ' ' + tenths(top + SWATCH - 2 * INSET) + ',#0000 ' +
        tenths(top + SWATCH - 2 * INSET) + ' ' + tenths(top + LINE));
      lines.push((name ? esc(name) + ' ' : '') + (stitches >= 0 ? grouped(stitches) : color));
    }
    const seq = lines.length === 0 ? '' : '<div class="seq" style="height:' + tenths(lines.length * LINE) +
      ';background-image:linear-gradient(' + stops.join(',') + '),repeating-linear-gradient(#999 0 ' +
      tenths(SWATCH) + ',#0000 ' + tenths(SWATCH) + ' ' + tenths(LINE) + ');background-size:' +
      tenths(SWATCH - 2 * INSET) + ' 100%,' + tenths(SWATCH) + ' 100%;background-position:' + tenths(INSET) + ' ' +
      tenths(INSET) + ',0 0">' + lines.join('\n') + '</div>';
    return '<article class="card">' + (THUMB[i] !== ''
      ? '<img src="' + esc(thumbnail(THUMB[i])) + '" alt=""' +
        (BACKGROUND[i] >= 0 ? ' style="background:' + COLORS[BACKGROUND[i]] + '"' : '') + '>'
      : '') + '<b>' + esc(NAME[i]) + '</b>\n' + esc(FOLDERS[FOLDER[i]]) + '\nFormat ' + esc(FORMATS[FORMAT[i]]) +
      ' \u00b7 Size ' + mm(WIDTH[i]) + ' \u00d7 ' + mm(HEIGHT[i]) + ' mm, ' + inches(WIDTH[i]) + ' \u00d7 ' +
      inches(HEIGHT[i]) + ' in\nStitches ' + grouped(STITCHES[i]) + ' \u00b7 Colours ' + grouped(COLOURS[i]) +
      ' \u00b7 Colour changes ' + grouped(CHANGES[i]) + seq + (SOURCES[SOURCE[i]] || SOURCES[4]) + '</article>';
  }

  // Printing lays out every card of the view, in its order, and draws the
  // screen's cards again when done.
  function beforePrint() {
    if (printing) return;
    printing = true;
    for (const card of shown.values()) release(card);
    shown.clear();
    const parts = new Array(view.length);
    for (let k = 0; k < view.length; k++) parts[k] = view[k] < loaded ? printedCard(view[k]) : '';
    grid.innerHTML = parts.join('');
  }
  function afterPrint() {
    if (!printing) return;
    printing = false;
    grid.innerHTML = '';
    measure();
    layout();
  }
  window.addEventListener('beforeprint', beforePrint);
  window.addEventListener('afterprint', afterPrint);

  // The view comes from the address, whatever the case of its values, and
  // goes back into it on each change, so a reload or a shared link keeps it.
  const address = new URLSearchParams(location.search);
  function pick(select, wanted, fallback) {
    const match = Array.from(select.options).find((o) => o.value.toLowerCase() === wanted.toLowerCase());
    select.value = match ? match.value : fallback;
  }
  search.value = address.get('q') || '';
  pick(format, address.get('format') || '', '');
  pick(hoop, address.get('hoop') || '', '');
  pick(colours, address.get('colours') || '', '');
  pick(order, address.get('sort') || 'name', 'name');
  function remember() {
    const next = new URLSearchParams();
    const text = search.value.trim();
    if (text !== '') next.set('q', text);
    if (format.value !== '') next.set('format', format.value);
    if (hoop.value !== '') next.set('hoop', hoop.value);
    if (colours.value !== '') next.set('colours', colours.value);
    if (order.value !== 'name') next.set('sort', order.value);
    const query = next.toString();
    try {
      history.replaceState(null, '', location.pathname + (query ? '?' + query : '') + location.hash);
    } catch (e) {
      // Some browsers refuse it for pages opened from disk; the view still works.
    }
  }
  for (const control of [search, format, hoop, colours, order]) {
    control.addEventListener(control === search ? 'input' : 'change', () => { filter(); remember(); });
  }
  // The whole library's records: the search texts and every order are made
  // at once, before the page counts as loaded, so that no keystroke or new
  // order waits for them; the first cards are on screen by then.
  function finish() {
    if (complete) return;
    complete = true;
    // Without them the page keeps its first cards.
    if (window.fenwixCatalog) use(window.fenwixCatalog);
    total = loaded;
    orders.clear();
    nameText();
    // A library without thread names needs no index of them.
    if (THREADS.length > 1) threadIndex();
    ordered('name-desc');
    for (const key of Object.keys(KEYS)) ordered(key);
    filter();
  }
  measure();
  filter();
  const records = document.getElementById('records');
  if (window.fenwixCatalog || !records) {
    finish();
  } else {
    records.addEventListener('load', finish);
    records.addEventListener('error', finish);
  }
})();
)";

// Both the value and the label are escaped, so a format name with quotes or '<' cannot break the
// markup.
void WriteOption(std::ostream& out, std::string_view value, std::string_view text) {
  out << "<option value=\"" << EscapeHtml(value) << "\">" << EscapeHtml(text) << "</option>";
}

// The controls' choices: the formats and colour counts the library has.
void WriteControls(std::ostream& out, const Page& page) {
  // std::map keeps formats sorted by name and colour counts by number, which sets the order of the
  // options.
  std::map<std::string, std::size_t> formats;
  std::map<std::int64_t, std::size_t> counts;
  for (const Card& card : page.cards) {
    ++formats[card.format];
    // Counts above kColourChoices are folded into it: cards with 12 colours and cards with 15 both
    // count under 12.
    ++counts[std::min(card.colours, kColourChoices)];
  }
  out << "<div class=\"controls\">\n"
      << "<input id=\"search\" type=\"search\" placeholder=\"Search names, folders, formats, threads\" "
         "aria-label=\"Search\">\n<select id=\"format\" aria-label=\"Format\">";
  WriteOption(out, "", "All formats");
  // Each format's label carries how many cards have it, for example "PES (1,234)".
  for (const auto& [format, n] : formats) WriteOption(out, format, format + " (" + Grouped(n) + ")");
  out << "</select>\n<select id=\"hoop\" aria-label=\"Fits the hoop\">";
  WriteOption(out, "", "Any size");
  for (const Hoop& hoop : kHoops) {
    // Only the fixed hoop list is offered, whatever sizes the library holds.
    const std::string value = std::to_string(hoop.width) + "x" + std::to_string(hoop.height);
    WriteOption(out, value, "Fits " + std::to_string(hoop.width) + " \xC3\x97 " + std::to_string(hoop.height) + " mm");
  }
  out << "</select>\n<select id=\"colours\" aria-label=\"Colours\">";
  WriteOption(out, "", "Any colours");
  for (const auto& [colours, n] : counts) {
    // The folded entry's value ends in "+"; the script reads its number with parseInt and lets
    // "12+" match any count from 12 up.
    const bool more = colours == kColourChoices;
    // The singular "colour" is used only for exactly one colour; 0 and the folded entry read
    // "colours".
    WriteOption(out, std::to_string(colours) + (more ? "+" : ""),
                std::to_string(colours) + (more ? " or more" : "") + (colours == 1 && !more ? " colour" : " colours") +
                    " (" + Grouped(n) + ")");
  }
  out << "</select>\n<select id=\"sort\" aria-label=\"Sort\">";
  // The values must match the script's orders: "name", "name-desc", and each key of its KEYS table
  // with or without "-asc". A plain key sorts largest or newest first.
  constexpr std::string_view kSorts[][2] = {
      {"name", "Name, A to Z"},           {"name-desc", "Name, Z to A"},
      {"size", "Size, largest first"},    {"size-asc", "Size, smallest first"},
      {"stitches", "Stitches, most first"}, {"stitches-asc", "Stitches, fewest first"},
      {"colours", "Colours, most first"},   {"colours-asc", "Colours, fewest first"},
      {"date", "Date, newest first"},       {"date-asc", "Date, oldest first"}};
  for (const auto& [value, text] : kSorts) WriteOption(out, value, text);
  // The count span is left empty; the script fills it on each filter with "N of M shown".
  out << "</select>\n<span id=\"count\"></span>\n</div>\n";
}

// The text of a JSON string of any bytes: those that are not UTF-8 become
// U+FFFD, and so do control characters when `lines` is set (the text is then
// one line of several); the quote marks and '<' are escaped so that the text
// may sit in a script.
void WriteJsonText(std::string& out, std::string_view bytes, bool lines) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A byte of 0x80 or above is either copied as a whole well-formed sequence or becomes U+FFFD;
    // CopyUtf8Sequence moves `i` itself.
    if (c >= 0x80) {
      CopyUtf8Sequence(out, bytes, i);
      continue;
    }
    // Quote and backslash get JSON's own escapes.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (lines && (c < 0x20 || c == 0x7F)) {
      out += kReplacement;
    } else if (c < 0x20 || c == '\'' || c == '<' || c == 0x7F) {
      out += "\\u00";
      // The two hex digits are the high and low nibbles; the byte is below 0x80 here, so the first
      // digit is 0 to 7.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
}

void WriteJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  WriteJsonText(out, bytes, false);
  out += '"';
}

// Distinct texts numbered in order of first use.
class Table {
 public:
  // try_emplace stores the next free number only for a text not seen before, so Index("a"),
  // Index("b"), Index("a") give 0, 1, 0.
  std::size_t Index(const std::string& text) {
    const auto [it, added] = index_.try_emplace(text, texts_.size());
    // The pointer is to the map's own key, whose address stays the same when the unordered_map
    // rehashes, so no text is stored twice.
    if (added) texts_.push_back(&it->first);
    return it->second;
  }
  // Writes the texts as a JSON array in index order, so an index written in a column is the text's
  // position in the array the script reads.
  void Write(std::string& out) const {
    out += '[';
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (i > 0) out += ',';
      WriteJsonString(out, *texts_[i]);
    }
    out += ']';
  }

 private:
  // Maps each text to its number.
  std::unordered_map<std::string, std::size_t> index_;
  // Holds the texts by number, for writing in order.
  std::vector<const std::string*> texts_;
};

// The thumbnail's short form: "thumbs/NAME.png" as NAME.
std::string_view ShortThumbnail(std::string_view thumbnail) {
  // "thumbs/abc.png" is shortened to "abc"; the script's thumbnail() adds the folder and suffix
  // back to any value without a '/'.
  constexpr std::string_view kFolder = "thumbs/", kSuffix = ".png";
  if (thumbnail.starts_with(kFolder) && thumbnail.ends_with(kSuffix) &&
      thumbnail.find('/', kFolder.size()) == std::string_view::npos &&
      thumbnail.size() > kFolder.size() + kSuffix.size()) {
    return thumbnail.substr(kFolder.size(), thumbnail.size() - kFolder.size() - kSuffix.size());
  }
  return thumbnail;
}

// The index is the position in kSources, which the script's SOURCES list follows entry for entry.
int SourceIndex(std::string_view source) {
  for (std::size_t i = 0; i < std::size(kSources); ++i) {
    if (kSources[i] == source) return static_cast<int>(i);
  }
  // Any source not in the list maps to the last entry, the default colours.
  return static_cast<int>(std::size(kSources)) - 1;
}

void Append(std::string& out, std::int64_t value) {
  // 24 characters are enough for any 64-bit value; to_chars writes no terminator and no locale's
  // separators.
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

// The colour's index, or -1 for anything that is not "#rrggbb".
std::int64_t ColourIndex(Table& colors, std::string_view color) {
  // A value that is not a plain hex colour, the empty text included, gives -1: the script then
  // leaves the background unset, and the block writer drops that block.
  if (!IsHexColor(color)) return -1;
  std::string lower(color);
  // Lower-casing first makes "#FFAA00" and "#ffaa00" one table entry.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return static_cast<std::int64_t>(colors.Index(lower));
}

}  // namespace

// The UTF-8 handling matches WriteJsonText, so the names in the markup and in the records read
// alike.
std::string EscapeHtml(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      CopyUtf8Sequence(out, bytes, i);
      continue;
    }
    // The five characters that matter in text and in quoted attributes are written as entities;
    // the apostrophe gets a numeric one.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Tab and newline are replaced too, like every other control character.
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


// With a sequence of blocks, the changes are one fewer than the blocks: 3 blocks give 2.
std::int64_t ColourChanges(const Card& card) {
  if (!card.blocks.empty()) return static_cast<std::int64_t>(card.blocks.size()) - 1;
  // Without blocks, one is taken off the card's thread_changes and the result is floored at 0, so
  // 0 and 1 both give 0.
  return std::max<std::int64_t>(card.thread_changes - 1, 0);
}

namespace {

// The cards [begin, end) as the page reads them, in a JavaScript string
// literal for JSON.parse; `total` is the whole library's count of cards.
void WriteDataLiteral(std::ostream& out, const std::vector<Card>& cards, std::size_t begin, std::size_t end,
                      std::size_t total) {
  // The tables are local to each call, so the inline first cards and the full records carry their
  // own numbering; the script's use() replaces every column and table together.
  Table folders, formats, colors, names;
  // Entering the empty name first makes index 0 mean no name; the script shows a thread name only
  // for an index above 0.
  names.Index("");  // 0: a thread without a name
  // A column a field: the browser reads a few long arrays much faster than
  // an array a design.
  enum Field { kName, kFolder, kFormat, kThumb, kWidth, kHeight, kStitches, kColours, kChanges, kModified,
               // kFields is the count of fields and sizes both arrays below.
               kSource, kBackground, kBlocks, kFields };
  // The keys follow Field's order and are the names the script's use() reads.
  constexpr std::string_view kKeys[kFields] = {"name",     "folder",  "format",   "thumb",  "width",
                                               "height",   "stitches", "colours", "changes", "modified",
                                               "source",   "background", "blocks"};
  std::vector<std::string> columns(kFields);
  // The reserve is only a guess at twelve characters a card and a field.
  for (std::string& column : columns) column.reserve((end - begin) * 12);
  // Numbers are joined with commas; Append always writes at least one character, so a non-empty
  // column means a value came before.
  auto number = [&](Field field, std::int64_t value) {
    if (columns[field].size() > 0) columns[field] += ',';
    Append(columns[field], value);
  };
  // Texts as lines of one string, which the page splits: far faster to
  // read than a string each.
  bool first = true;
  auto text = [&](Field field, std::string_view value) {
    // The two characters backslash and n become a newline when the JSON is parsed, and that
    // newline is what the script splits on.
    if (!first) columns[field] += "\\n";
    WriteJsonText(columns[field], value, true);
  };
  for (std::size_t i = begin; i < end; ++i) {
    const Card& card = cards[i];
    // Every card writes one value to every column, in card order, so index k of each column
    // belongs to cards[begin + k].
    text(kName, card.name);
    // Folders and formats go in as table indices, so a repeated folder costs a short number.
    number(kFolder, static_cast<std::int64_t>(folders.Index(card.folder)));
    number(kFormat, static_cast<std::int64_t>(formats.Index(card.format)));
    text(kThumb, ShortThumbnail(card.thumbnail));
    number(kWidth, card.width);
    number(kHeight, card.height);
    number(kStitches, card.stitches);
    number(kColours, card.colours);
    number(kChanges, ColourChanges(card));
    number(kModified, card.modified);
    number(kSource, SourceIndex(card.color_source));
    // The background is -1 when it is not a hex colour.
    number(kBackground, ColourIndex(colors, card.background));
    // The sequence as colour, stitches, name: three numbers a block, in one
    // string the page splits when it draws the card; a record written before
    // the sequence was known gives its colours alone.
    std::string blocks;
    // A block whose colour is not a hex colour is dropped whole, so a line may hold fewer triples
    // than the card has blocks.
    auto block = [&](std::int64_t color, std::int64_t stitches, std::int64_t name) {
      if (color < 0) return;
      if (!blocks.empty()) blocks += ',';
      Append(blocks, color);
      blocks += ',';
      Append(blocks, stitches);
      blocks += ',';
      Append(blocks, name);
    };
    for (const CardBlock& b : card.blocks) {
      // An empty thread name maps to index 0, since "" was entered first.
      block(ColourIndex(colors, b.color), b.stitches, static_cast<std::int64_t>(names.Index(b.name)));
    }
    if (card.blocks.empty()) {
      // In the fallback a stitch count of -1 makes the script show the colour text instead of a
      // number, and name 0 shows no thread name.
      for (const std::string& color : card.threads) block(ColourIndex(colors, color), -1, 0);
    }
    // The commas inside a line separate the numbers and the triples; the script splits each line
    // on commas and reads it three numbers at a time.
    text(kBlocks, blocks);
    // From the second card on, every text field starts with a separator.
    first = false;
  }
  // JSON in a string: browsers read it faster than the same as a literal.
  std::string json = "{\"total\":";
  // For the inline first cards this is the whole library's count, so the script can give the grid
  // the full library's height before the remaining records arrive.
  Append(json, static_cast<std::int64_t>(total));
  json += ",\"folders\":";
  // The tables come before the columns; the script reads them as folders, formats, colors and
  // names.
  folders.Write(json);
  json += ",\"formats\":";
  formats.Write(json);
  json += ",\"colors\":";
  colors.Write(json);
  json += ",\"names\":";
  names.Write(json);
  // Name, thumb and blocks are single strings of lines, and every other field is a JSON array of
  // numbers.
  for (int field = 0; field < kFields; ++field) {
    const bool lines = field == kName || field == kThumb || field == kBlocks;
    json += ",\"";
    json += kKeys[field];
    json += lines ? "\":\"" : "\":[";
    json += columns[field];
    json += lines ? '"' : ']';
  }
  json += '}';
  out << "JSON.parse('";
  // The only character to escape again: the JSON holds no quote mark of this kind.
  std::size_t from = 0;
  // Each backslash is doubled so that the string literal gives the JSON back unchanged: the JSON's
  // \" becomes \\" in the page and reads back as \".
  for (std::size_t at; (at = json.find('\\', from)) != std::string::npos; from = at + 1) {
    // The text is written up to and including the backslash, and one more backslash is added after
    // it.
    out.write(json.data() + from, static_cast<std::streamsize>(at + 1 - from));
    out << '\\';
  }
  // This writes whatever follows the last backslash, or the whole JSON when it holds none.
  out.write(json.data() + from, static_cast<std::streamsize>(json.size() - from));
  out << "')";
}

}  // namespace

// Writes every card, with the total equal to the count written, for the script to take up in
// finish() once the records script has loaded.
void WriteData(std::ostream& out, const Page& page) {
  out << "window.fenwixCatalog=";
  WriteDataLiteral(out, page.cards, 0, page.cards.size(), page.cards.size());
  out << ";\n";
}

void WritePage(std::ostream& out, const Page& page) {
  // The header's count includes the designs that failed as well as those shown.
  const std::size_t designs = page.cards.size() + page.failed.size();
  // The title is escaped here and again in the h1; the meta charset matches the UTF-8 that every
  // escape produces.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" << kGeneratorMeta << "\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << EscapeHtml(page.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  // The singular "design" is used only for exactly one design; 0 reads "0 designs".
  out << "<header>\n<h1>" << EscapeHtml(page.title) << "</h1>\n<p class=\"made\">" << Grouped(designs)
      << (designs == 1 ? " design: " : " designs: ") << Grouped(page.cards.size()) << " shown, " << Grouped(page.failed.size())
      << " could not be shown";
  // The folder count appears only when some folder could not be read.
  if (!page.unreadable.empty()) {
    out << " \xC2\xB7 " << Grouped(page.unreadable.size())
        << (page.unreadable.size() == 1 ? " folder" : " folders") << " could not be read";
  }
  // The made text is escaped like every other text and is left out when empty.
  if (!page.made.empty()) out << " \xC2\xB7 made " << EscapeHtml(page.made);
  out << "</p>\n";
  // The controls sit inside the sticky header, so they stay on screen while the grid scrolls.
  WriteControls(out, page);
  // The grid is empty in the markup; the script adds only the cards near the screen.
  out << "</header>\n<main>\n<div class=\"cards\" id=\"cards\"></div>\n</main>\n";

  // The failed section is always written, with a line of its own when nothing failed.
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
  // The unreadable table follows the failed one inside the same section, which print starts on a
  // new page.
  if (!page.unreadable.empty()) {
    out << "<h2>Folders that could not be read (" << Grouped(page.unreadable.size()) << ")</h2>\n"
        << "<p>The designs under them are shown as the last run found them.</p>\n"
        << "<table>\n<thead><tr><th>Folder</th><th>Where</th><th>Reason</th></tr></thead>\n<tbody>\n";
    // The path goes in escaped like the other texts, in its own column beside the shown folder.
    for (const UnreadableEntry& folder : page.unreadable) {
      out << "<tr class=\"unreadable\"><td>" << EscapeHtml(folder.folder) << "</td><td>" << EscapeHtml(folder.path)
          << "</td><td>" << EscapeHtml(folder.reason) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
  }
  // The first cards in the page itself, so that they are drawn while the
  // browser still reads the whole library's records.
  out << "</section>\n<script id=\"records\" src=\"" << kDataName
      << "\" defer></script>\n<script>window.fenwixFirst=";
  // With fewer than kFirstCards cards the inline records are the whole library, yet the script
  // still waits for the records script, or its error, before taking the library as complete.
  WriteDataLiteral(out, page.cards, 0, std::min(page.cards.size(), kFirstCards), page.cards.size());
  // kScript comes after the assignment to window.fenwixFirst in the same script, so its first
  // use() finds the inline records.
  out << ";\n" << kScript << "</script>\n</body>\n</html>\n";
}

}  // namespace fenwix::catalog
