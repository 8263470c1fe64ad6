// A block of the stream:
//
//   16 bits   symbol count of the block (0 is an error)
//   length code       count n (5 bits), then n code lengths: 0..6 as three
//                     bits, 7 and more as three 1-bits, (length - 7) further
//                     1-bits and a 0-bit; after the third length, 2 bits say
//                     how many zero lengths follow. n = 0: 5 bits name the
//                     only symbol, which then takes no bits at all.
//   literal/length code   count n (9 bits), then n lengths coded with the
//                     length code: symbol 0 one zero, 1 (3 + 4 bits) zeros,
//                     2 (20 + 9 bits) zeros, 3..18 the length 1..16.
//                     n = 0: 9 bits name the only symbol.
//   distance code     as the length code, without the zero-run field.
//   the symbols       literals 0..255; s = 256..510 is a match of s - 253
//                     bytes, followed by a distance symbol j: 0 is distance
//                     0, j > 0 is 2^(j-1) plus (j - 1) more bits.
//
// A match at distance d copies from d + 1 bytes back, byte by byte, so a
// match longer than its distance repeats what it has just written.

#include "formats/decompress.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace fenwix {

namespace {

constexpr int kWindowSize = static_cast<int>(kPageSize);
constexpr int kLiterals = 256;
constexpr int kMatchBias = kLiterals - 3;  // symbol 256 is a match of 3 bytes

constexpr std::uint32_t kBlockSizeBits = 16;
constexpr std::uint32_t kSmallCountBits = 5;
constexpr std::uint32_t kShortLengthBits = 3;
constexpr std::uint32_t kLengthEscape = 7;
constexpr std::uint32_t kLiteralCountBits = 9;
// Length-code symbols 0, 1 and 2 are zero runs; the others lengths s - 2.
constexpr int kShortZeroRun = 1;
constexpr int kLongZeroRun = 2;
constexpr int kLengthSymbolBias = 2;
constexpr std::uint32_t kShortZeroRunBits = 4;
constexpr int kShortZeroRunBase = 3;
constexpr std::uint32_t kLongZeroRunBits = 9;
constexpr int kLongZeroRunBase = 20;
constexpr std::uint32_t kSpecialZeroRunBits = 2;
constexpr int kLengthCodeSpecialPosition = 3;
constexpr int kNoSpecialPosition = -1;
// The few zero lengths after the third length can never leave the array.
static_assert(kLengthCodeSpecialPosition + 3 <= kDistanceSymbols);

constexpr int kLiteralTableBits = 12;
constexpr int kSmallTableBits = 8;
constexpr std::uint32_t kBufferBits = 16;
constexpr int kReservoirBits = 64;
// The first bit after a table's own bits, where a walk of its tree starts.
constexpr std::uint32_t kSmallTreeMask = 1u << (kBufferBits - kSmallTableBits - 1);
constexpr std::uint32_t kLiteralTreeMask = 1u << (kBufferBits - kLiteralTableBits - 1);

// Writes bytes at consecutive store indexes, page by page.
void WriteToStore(PagedStore& store, std::size_t index, std::span<const std::uint8_t> bytes) {
  assert(index + bytes.size() <= store.capacity());
  while (!bytes.empty()) {
    const std::size_t offset = index % kPageSize;
    const std::size_t piece = std::min(bytes.size(), kPageSize - offset);
    std::memcpy(store.Page(index / kPageSize).data() + offset, bytes.data(), piece);
    index += piece;
    bytes = bytes.subspan(piece);
  }
}

class StreamDecoder {
 public:
  StreamDecoder(const PagedStore& input, std::int32_t compressed_size, PagedStore& output)
      : input_(input),
        input_left_(
            std::clamp<std::int64_t>(compressed_size, 0, static_cast<std::int64_t>(input.capacity()))),
        output_(output) {}

  DecodeFailure Run(std::int32_t expanded_size) {
    if (expanded_size > 0 && static_cast<std::size_t>(expanded_size) > output_.capacity()) {
      return DecodeFailure::kOutputTooSmall;
    }
    ShiftIn(0);
    while (produced_ < expanded_size && ok()) {
      const int symbol = NextSymbol();
      if (!ok()) break;
      if (symbol < kLiterals) {
        PutLiteral(static_cast<std::uint8_t>(symbol));
      } else {
        const int length = symbol - kMatchBias;
        const std::int32_t distance = DecodeDistance();
        if (ok()) CopyMatch(length, distance, expanded_size);
      }
    }
    if (ok() && position_ > 0) FlushWindow();
    return failure_;
  }

 private:
  bool ok() const { return failure_ == DecodeFailure::kNone; }
  void Fail(DecodeFailure why) {
    if (ok()) failure_ = why;
  }

  // --- Bits, most significant first; zero bits once the input is used up.
  //
  // The reservoir holds the next bits left-aligned, never fewer than 16 of
  // them after a shift: its top 16 bits are the bit buffer the codes are
  // looked up with.

  std::uint8_t NextInputByte() {
    if (input_left_ == 0) return 0;
    --input_left_;
    const std::size_t at = input_index_++;
    return input_.Page(at / kPageSize)[at % kPageSize];
  }

  std::uint32_t BitBuffer() const {
    return static_cast<std::uint32_t>(reservoir_ >> (kReservoirBits - kBufferBits));
  }

  // Drops the n (at most 16) leading bits and brings in as many new ones.
  void ShiftIn(std::uint32_t n) {
    reservoir_ <<= n;
    reservoir_bits_ -= static_cast<int>(n);
    if (reservoir_bits_ >= static_cast<int>(kBufferBits)) return;
    constexpr int kLastByteShift = kReservoirBits - 8;
    while (reservoir_bits_ <= kLastByteShift) {  // while a whole byte still fits
      reservoir_ |= static_cast<std::uint64_t>(NextInputByte()) << (kLastByteShift - reservoir_bits_);
      reservoir_bits_ += 8;
    }
  }

  std::uint32_t Take(std::uint32_t n) {
    const std::uint32_t value = BitBuffer() >> (kBufferBits - n);
    ShiftIn(n);
    return value;
  }

  // --- The three codes of a block.

  // From a lookup entry, follows the overflow tree by the bits after the
  // table's own, starting at `mask`. A complete code always ends on a symbol.
  int WalkTree(std::uint32_t entry, int symbol_count, std::uint32_t mask) {
    while (entry >= static_cast<std::uint32_t>(symbol_count)) {
      if (mask == 0 || entry >= kTreeSize) {
        Fail(DecodeFailure::kBadTable);
        return 0;
      }
      entry = (BitBuffer() & mask) ? tree_.right[entry] : tree_.left[entry];
      mask >>= 1;
    }
    return static_cast<int>(entry);
  }

  // A symbol of the length code or of the distance code (they share the table).
  int DecodeSmallSymbol(int symbol_count) {
    const std::uint16_t entry = small_table_[BitBuffer() >> (kBufferBits - kSmallTableBits)];
    const int symbol = WalkTree(entry, symbol_count, kSmallTreeMask);
    ShiftIn(small_lengths_[symbol]);
    return symbol;
  }

  int DecodeLiteralSymbol() {
    const std::uint16_t entry = literal_table_[BitBuffer() >> (kBufferBits - kLiteralTableBits)];
    const int symbol = WalkTree(entry, kLiteralSymbols, kLiteralTreeMask);
    ShiftIn(literal_lengths_[symbol]);
    return symbol;
  }

  // A count of 0: the code's one symbol follows, and it takes no bits.
  void ReadConstantCode(std::uint32_t symbol_bits, int symbol_count, std::span<std::uint8_t> lengths,
                        std::span<std::uint16_t> table) {
    const auto only = static_cast<int>(Take(symbol_bits));
    if (only >= symbol_count) return Fail(DecodeFailure::kBadCodeLengths);
    std::ranges::fill(lengths, 0);
    std::ranges::fill(table, static_cast<std::uint16_t>(only));
  }

  // The length code (19 symbols, with the zero-run field after its third
  // length) or the distance code (17 symbols, without it).
  void ReadSmallCode(int symbol_count, int special_position) {
    const auto count = static_cast<int>(Take(kSmallCountBits));
    if (count == 0) return ReadConstantCode(kSmallCountBits, symbol_count, small_lengths_, small_table_);
    if (count > symbol_count) return Fail(DecodeFailure::kBadCodeLengths);
    int i = 0;
    while (i < count) {
      // Three bits; the escape 7 goes on in 1-bits up to a 0-bit.
      std::uint32_t length = BitBuffer() >> (kBufferBits - kShortLengthBits);
      if (length == kLengthEscape) {
        for (std::uint32_t mask = 1u << (kBufferBits - kShortLengthBits - 1); (BitBuffer() & mask) != 0;
             mask >>= 1) {
          ++length;
        }
      }
      if (length > kMaxCodeLength) return Fail(DecodeFailure::kBadCodeLengths);
      ShiftIn(length < kLengthEscape ? kShortLengthBits : length - kShortLengthBits);
      small_lengths_[i++] = static_cast<std::uint8_t>(length);
      if (i == special_position) {
        for (std::uint32_t zeros = Take(kSpecialZeroRunBits); zeros > 0; --zeros) small_lengths_[i++] = 0;
      }
    }
    std::fill(small_lengths_.begin() + i, small_lengths_.end(), 0);
    Fail(BuildDecodeTable(symbol_count, small_lengths_, kSmallTableBits, small_table_, tree_));
  }

  void ReadLiteralCode() {
    const auto count = static_cast<int>(Take(kLiteralCountBits));
    if (count == 0) {
      return ReadConstantCode(kLiteralCountBits, kLiteralSymbols, literal_lengths_, literal_table_);
    }
    int i = 0;
    while (i < count) {
      const int symbol = DecodeSmallSymbol(kLengthSymbols);
      if (!ok()) return;
      if (symbol > kLongZeroRun) {
        literal_lengths_[i++] = static_cast<std::uint8_t>(symbol - kLengthSymbolBias);
        continue;
      }
      int zeros = 1;
      if (symbol == kShortZeroRun) zeros = kShortZeroRunBase + static_cast<int>(Take(kShortZeroRunBits));
      if (symbol == kLongZeroRun) zeros = kLongZeroRunBase + static_cast<int>(Take(kLongZeroRunBits));
      if (i + zeros > kLiteralSymbols) return Fail(DecodeFailure::kBadCodeLengths);
      std::fill_n(literal_lengths_.begin() + i, zeros, 0);
      i += zeros;
    }
    std::fill(literal_lengths_.begin() + i, literal_lengths_.end(), 0);
    Fail(BuildDecodeTable(kLiteralSymbols, literal_lengths_, kLiteralTableBits, literal_table_, tree_));
  }

  // The next literal/length symbol, reading a new block header when the
  // block is used up.
  int NextSymbol() {
    if (block_symbols_left_ == 0) {
      block_symbols_left_ = static_cast<std::uint16_t>(Take(kBlockSizeBits));
      ReadSmallCode(kLengthSymbols, kLengthCodeSpecialPosition);
      if (ok()) ReadLiteralCode();
      if (ok()) ReadSmallCode(kDistanceSymbols, kNoSpecialPosition);
      if (!ok()) return 0;
      if (block_symbols_left_ == 0) {
        Fail(DecodeFailure::kBadBlockSize);
        return 0;
      }
    }
    --block_symbols_left_;
    return DecodeLiteralSymbol();
  }

  std::int32_t DecodeDistance() {
    const int symbol = DecodeSmallSymbol(kDistanceSymbols);
    if (!ok() || symbol == 0) return 0;
    const auto extra_bits = static_cast<std::uint32_t>(symbol - 1);
    return static_cast<std::int32_t>((1u << extra_bits) + Take(extra_bits));
  }

  // --- The window.

  void FlushWindow() {
    WriteToStore(output_, output_index_, std::span<const std::uint8_t>(window_.data(), position_));
    output_index_ += position_;
    position_ = 0;
  }

  void PutLiteral(std::uint8_t byte) {
    window_[position_++] = byte;
    ++produced_;
    if (position_ == kWindowSize) FlushWindow();
  }

  void CopyMatch(int length, std::int32_t distance, std::int32_t expanded_size) {
    // The window starts undefined: a match may only reach bytes produced
    // already, and never further back than the window holds.
    if (distance >= produced_ || distance >= kWindowSize) return Fail(DecodeFailure::kBadDistance);
    const bool past_end = length > expanded_size - produced_;
    if (past_end) length = expanded_size - produced_;
    int from = position_ - distance - 1;
    if (from < 0) from += kWindowSize;
    produced_ += length;
    if (from < position_ && position_ + length < kWindowSize) {
      // The common case: neither end wraps within this match.
      for (int i = 0; i < length; ++i) window_[position_++] = window_[from++];
    } else {
      for (int i = 0; i < length; ++i) {
        window_[position_++] = window_[from++];
        if (from == kWindowSize) from = 0;
        if (position_ == kWindowSize) FlushWindow();
      }
    }
    // The bytes up to the expected size are kept; the rest of the match
    // cannot belong to a sound stream.
    if (past_end) Fail(DecodeFailure::kPastExpandedSize);
  }

  const PagedStore& input_;
  std::size_t input_index_ = 0;
  std::int64_t input_left_;
  std::uint64_t reservoir_ = 0;
  int reservoir_bits_ = 0;

  std::uint16_t block_symbols_left_ = 0;
  std::array<std::uint8_t, kLengthSymbols> small_lengths_{};
  std::array<std::uint8_t, kLiteralSymbols> literal_lengths_{};
  std::array<std::uint16_t, 1u << kLiteralTableBits> literal_table_{};
  std::array<std::uint16_t, 1u << kSmallTableBits> small_table_{};
  OverflowTree tree_;

  std::array<std::uint8_t, kWindowSize> window_{};
  int position_ = 0;
  std::int32_t produced_ = 0;
  PagedStore& output_;
  std::size_t output_index_ = 0;
  DecodeFailure failure_ = DecodeFailure::kNone;
};

}  // namespace

PagedStore::PagedStore(std::size_t page_count) {
  pages_.reserve(page_count);
  for (std::size_t i = 0; i < page_count; ++i) pages_.push_back(std::make_unique<Data>());
}

std::uint8_t ReadPagedByte(const PagedStore& store, std::int32_t index) {
  const auto at = static_cast<std::size_t>(index);
  assert(index >= 0 && at < store.capacity());
  if (index < 0 || at >= store.capacity()) return 0;
  return store.Page(at / kPageSize)[at % kPageSize];
}

void WritePagedByte(PagedStore& store, std::int32_t index, std::uint8_t byte) {
  const auto at = static_cast<std::size_t>(index);
  assert(index >= 0 && at < store.capacity());
  if (index < 0 || at >= store.capacity()) return;
  store.Page(at / kPageSize)[at % kPageSize] = byte;
}

DecodeFailure BuildDecodeTable(int symbol_count, std::span<const std::uint8_t> lengths, int table_bits,
                               std::span<std::uint16_t> table, OverflowTree& tree) {
  assert(symbol_count > 0 && lengths.size() >= static_cast<std::size_t>(symbol_count));
  assert(table_bits > 0 && table_bits < kMaxCodeLength && table.size() == (std::size_t{1} << table_bits));
  std::array<std::uint32_t, kMaxCodeLength + 2> count{};
  for (int ch = 0; ch < symbol_count; ++ch) {
    if (lengths[ch] > kMaxCodeLength) return DecodeFailure::kBadCodeLengths;
    ++count[lengths[ch]];
  }
  // start[L] is the first code of length L, left-aligned in 16 bits. A
  // complete code fills the 16-bit space exactly once. Counted without
  // wrapping, so that an over-full code whose 16-bit sum comes back to 0, and
  // a code with no symbol at all, are refused too: either would leave the
  // table stale or need more tree nodes than there are.
  std::array<std::uint32_t, kMaxCodeLength + 2> start{};
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    start[len + 1] = start[len] + (count[len] << (kMaxCodeLength - len));
  }
  const std::uint32_t total = start[kMaxCodeLength + 1];
  if ((total & 0xFFFF) != 0) return DecodeFailure::kErrorInTable;
  if (total != (1u << kMaxCodeLength)) return DecodeFailure::kBadTable;

  const int unused_bits = kMaxCodeLength - table_bits;
  std::array<std::uint32_t, kMaxCodeLength + 1> weight{};
  for (int len = 1; len <= table_bits; ++len) {
    start[len] >>= unused_bits;
    weight[len] = 1u << (table_bits - len);
  }
  for (int len = table_bits + 1; len <= kMaxCodeLength; ++len) weight[len] = 1u << (kMaxCodeLength - len);

  // Entry 0 means "no node yet" for the slots of the long codes.
  std::fill(table.begin(), table.end(), 0);
  auto next_node = static_cast<std::uint32_t>(symbol_count);
  const std::uint32_t first_tree_bit = 1u << (kMaxCodeLength - 1 - table_bits);
  for (int ch = 0; ch < symbol_count; ++ch) {
    const int len = lengths[ch];
    if (len == 0) continue;
    const std::uint32_t next = start[len] + weight[len];
    if (len <= table_bits) {
      if (next > table.size()) return DecodeFailure::kBadTable;
      std::fill(table.begin() + start[len], table.begin() + next, static_cast<std::uint16_t>(ch));
    } else {
      std::uint32_t code = start[len];
      std::uint16_t* slot = &table[code >> unused_bits];
      for (int depth = len - table_bits; depth > 0; --depth) {
        if (*slot == 0) {
          if (next_node >= kTreeSize) return DecodeFailure::kBadTable;
          tree.left[next_node] = 0;
          tree.right[next_node] = 0;
          *slot = static_cast<std::uint16_t>(next_node++);
        }
        slot = (code & first_tree_bit) ? &tree.right[*slot] : &tree.left[*slot];
        code = (code << 1) & 0xFFFF;
      }
      *slot = static_cast<std::uint16_t>(ch);
    }
    start[len] = next;
  }
  return DecodeFailure::kNone;
}

std::string_view DecodeFailureText(DecodeFailure failure) {
  switch (failure) {
    case DecodeFailure::kNone: return "";
    case DecodeFailure::kErrorInTable: return "incomplete code table";
    case DecodeFailure::kBadTable: return "over-full code table";
    case DecodeFailure::kBadBlockSize: return "empty block";
    case DecodeFailure::kBadCodeLengths: return "code lengths out of range";
    case DecodeFailure::kBadDistance: return "match outside the data";
    case DecodeFailure::kPastExpandedSize: return "data longer than its stated size";
    case DecodeFailure::kOutputTooSmall: return "no room for the stated size";
  }
  return "unknown";
}

bool DecompressStream(std::int32_t compressed_size, const PagedStore& input, PagedStore& output,
                      std::int32_t expanded_size, DecodeFailure* why) {
  // About 40 KB of state, the window included: kept off the stack.
  const auto decoder = std::make_unique<StreamDecoder>(input, compressed_size, output);
  const DecodeFailure failure = decoder->Run(expanded_size);
  if (why != nullptr) *why = failure;
  return failure != DecodeFailure::kNone;
}

}  // namespace fenwix
