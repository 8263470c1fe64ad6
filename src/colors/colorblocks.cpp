#include "colors/colorblocks.h"

#include <algorithm>
#include <array>

#include "stitch/bytereader.h"
#include "stitch/numeric.h"
#include "colors/vipscramble.h"

namespace fenwix {

namespace {

// Fills `out` with the bytes at `offset`; what lies past the end reads as 0.
void ReadZeroPadded(DesignFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  ReadAt(file, offset, out);
}

// A file offset stored as int32: a negative one counts as 0.
std::uint64_t OffsetFrom(std::int32_t stored) { return stored < 0 ? 0 : static_cast<std::uint64_t>(stored); }

// The colour of entry `index` of a table of (red, green, blue, unused) entries.
Colorref EntryColor(std::span<const std::uint8_t> table, std::size_t index) {
  const std::size_t at = 4 * index;
  return MakeColor(table[at], table[at + 1], table[at + 2]);
}

// Threads 1..n of a list, never beyond the last slot.
std::size_t SlotCount(std::int64_t declared) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(declared, 0, kThreadSlots));
}

// Thread i (1..254) of the codes gets color_of(code i).
template <typename ColorOf>
bool AssignByCode(const ThreadCodes& codes, ColorState& state, ColorOf color_of) {
  const std::size_t threads = SlotCount(static_cast<std::int64_t>(codes.size()));
  for (std::size_t i = 0; i < threads; ++i) StoreThreadColor(state, static_cast<int>(i + 1), color_of(codes[i]));
  return threads > 0;
}

// Code c takes entry c - first_code of a table of (red, green, blue, unused)
// entries, or grey outside the table.
bool AssignTableColors(const ThreadCodes& codes, std::span<const std::uint8_t> table, std::size_t first_code,
                       ColorState& state) {
  const std::size_t entries = table.size() / 4;
  return AssignByCode(codes, state, [&](std::size_t c) {
    return c >= first_code && c - first_code < entries ? EntryColor(table, c - first_code) : kGrey;
  });
}

// .pcs: after a 4-byte header, 16 entries of red, green, blue, unused.
constexpr std::uint64_t kPcsTableOffset = 4;
constexpr std::size_t kPcsEntries = 16;

// .xxx: 22 entries of red, green, blue, unused; code c takes entry c - 1.
// The table's place is found by the Compucon reader.
constexpr std::size_t kXxxEntries = 22;

// .sew: the colour count's low byte at 0, then 2-byte entries whose first
// byte is the thread's code.
constexpr std::uint64_t kSewCountOffset = 0;
constexpr std::uint64_t kSewListOffset = 2;
constexpr std::size_t kSewMaxThreads = 200;

// .jef: the int32 colour count at 24, the int32 codes from 116 on.
constexpr std::size_t kJefCountOffset = 24;
constexpr std::uint64_t kJefListOffset = 116;

// .stx: int32 palette offset at 12, int32 code list offset at 16, the colour
// count less one at 36. The code list holds 2-byte entries whose second byte
// is the code; the palette 16 entries of 6-bit red, green, blue.
constexpr std::size_t kStxPaletteOffsetAt = 12;
constexpr std::size_t kStxListOffsetAt = 16;
constexpr std::size_t kStxCountAt = 36;
constexpr std::size_t kStxHeaderSize = 37;
constexpr std::size_t kStxMaxThreads = 200;
constexpr std::uint8_t kSixBitLimit = 64;

// .vip: the colour count at 8, the scrambled block of 4-byte colours at 46.
constexpr std::uint64_t kVipCountOffset = 8;
constexpr std::uint64_t kVipBlockOffset = 46;
constexpr std::size_t kVipMaxThreads = 100;
static_assert(4 * kVipMaxThreads <= VipScrambleTable.size());

}  // namespace

Colorref JanomeColor(std::int64_t code) {
  if (code < 1 || code > static_cast<std::int64_t>(JanomePalette.size())) return kGrey;
  return JanomePalette[static_cast<std::size_t>(code - 1)];
}

bool AssignPaletteColors(const ThreadCodes& codes, std::span<const Colorref> palette, ColorState& state) {
  return AssignByCode(codes, state, [&](std::size_t c) { return c < palette.size() ? palette[c] : kGrey; });
}

bool ReadPcsColors(DesignFile& design, const ThreadCodes& codes, ColorState& state) {
  std::array<std::uint8_t, 4 * kPcsEntries> table;
  ReadZeroPadded(design, kPcsTableOffset, table);
  return AssignTableColors(codes, table, 0, state);
}

bool ReadXxxColors(DesignFile& design, std::uint64_t offset, const ThreadCodes& codes, ColorState& state) {
  std::array<std::uint8_t, 4 * kXxxEntries> table;
  ReadZeroPadded(design, offset, table);
  // Some writers leave the table all zero: every thread would be black.
  if (std::all_of(table.begin(), table.end(), [](std::uint8_t b) { return b == 0; })) return false;
  return AssignTableColors(codes, table, 1, state);
}

bool ReadSewColors(DesignFile& design, ColorState& state) {
  std::array<std::uint8_t, 1> count;
  ReadZeroPadded(design, kSewCountOffset, count);
  const std::size_t threads = std::min<std::size_t>(count[0], kSewMaxThreads);
  std::array<std::uint8_t, 2 * kSewMaxThreads> list;
  ReadZeroPadded(design, kSewListOffset, std::span(list).first(2 * threads));
  for (std::size_t i = 0; i < threads; ++i) StoreThreadColor(state, static_cast<int>(i + 1), JanomeColor(list[2 * i]));
  return threads > 0;
}

bool ReadJefColors(DesignFile& design, ColorState& state) {
  std::array<std::uint8_t, 4> count;
  ReadZeroPadded(design, kJefCountOffset, count);
  const std::size_t threads = SlotCount(ByteReader(count).i32le());
  std::array<std::uint8_t, 4 * kThreadSlots> list;
  ReadZeroPadded(design, kJefListOffset, std::span(list).first(4 * threads));
  ByteReader codes{std::span(list).first(4 * threads)};
  for (std::size_t i = 0; i < threads; ++i) {
    // A negative code counts as 0; only the low byte of the rest is a code.
    const std::int32_t stored = codes.i32le();
    const std::uint8_t code = stored < 0 ? 0 : static_cast<std::uint8_t>(stored);
    StoreThreadColor(state, static_cast<int>(i + 1), JanomeColor(code));
  }
  return threads > 0;
}

bool ReadStxColors(DesignFile& design, ColorState& state) {
  std::array<std::uint8_t, kStxHeaderSize> header;
  ReadZeroPadded(design, 0, header);
  ByteReader fields(header);
  fields.Seek(kStxPaletteOffsetAt);
  const std::uint64_t palette_offset = OffsetFrom(fields.i32le());
  fields.Seek(kStxListOffsetAt);
  const std::uint64_t list_offset = OffsetFrom(fields.i32le());
  const std::size_t threads = std::min<std::size_t>(header[kStxCountAt] + 1u, kStxMaxThreads);

  // The design's palette replaces as many bytes as the file supplies; the
  // rest keep the values the preview started from.
  StxPaletteBytes& palette = state.stx_palette;
  StxPaletteBytes read{};
  const std::span<const std::uint8_t> got = ReadAt(design, palette_offset, read);
  std::copy(got.begin(), got.end(), palette.begin());
  // 6-bit components to 8 bits; bytes that are not 6-bit values stay as they are.
  for (std::uint8_t& b : palette) {
    if (b < kSixBitLimit) b = static_cast<std::uint8_t>(RoundDivHalfEven(b * 255, 63));
  }
  auto entry = [&](std::size_t c) { return MakeColor(palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]); };
  StoreThreadColor(state, 0, entry(0));

  std::array<std::uint8_t, 2 * kStxMaxThreads> list;
  ReadZeroPadded(design, list_offset, std::span(list).first(2 * threads));
  for (std::size_t i = 0; i < threads; ++i) {
    const std::uint8_t c = list[2 * i + 1];
    StoreThreadColor(state, static_cast<int>(i + 1), c < kStxPaletteEntries ? entry(c) : kGrey);
  }
  return true;
}

void UnscrambleVipColors(std::span<std::uint8_t> block) {
  // Each byte is XORed with its table byte and with the running XOR of the
  // bytes already unscrambled.
  std::uint8_t running = 0;
  const std::size_t n = std::min(block.size(), VipScrambleTable.size());
  for (std::size_t k = 0; k < n; ++k) {
    block[k] = static_cast<std::uint8_t>(block[k] ^ running ^ VipScrambleTable[k]);
    running ^= block[k];
  }
}

bool ReadVipColors(DesignFile& design, ColorState& state) {
  std::array<std::uint8_t, 1> count;
  ReadZeroPadded(design, kVipCountOffset, count);
  const std::size_t threads = std::min<std::size_t>(count[0], kVipMaxThreads);
  std::array<std::uint8_t, 4 * kVipMaxThreads> block;
  const std::span<std::uint8_t> colors = std::span(block).first(4 * threads);
  ReadZeroPadded(design, kVipBlockOffset, colors);
  UnscrambleVipColors(colors);
  for (std::size_t i = 0; i < threads; ++i) StoreThreadColor(state, static_cast<int>(i + 1), EntryColor(colors, i));
  return threads > 0;
}

}  // namespace fenwix
