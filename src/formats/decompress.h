// The block decompressor of the .hus and .vip stitch streams, and the paged
// store that holds both its input and its output.
//
// The stream is static-Huffman LZSS: blocks of literals and matches, each
// block carrying its own three codes (a 19-symbol code that codes the code
// lengths, a 511-symbol literal/length code, a 17-symbol distance code), over
// a 26624-byte sliding window. Bits are read most significant first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace fenwix {

inline constexpr std::size_t kPageSize = 26624;

// Bytes addressed by absolute index, held in pages of kPageSize bytes, so a
// stream of any length never needs one large allocation.
class PagedStore {
 public:
  PagedStore() = default;
  // `page_count` zeroed pages, numbered from 0.
  explicit PagedStore(std::size_t page_count);

  static constexpr std::size_t PagesFor(std::size_t bytes) { return (bytes + kPageSize - 1) / kPageSize; }

  std::size_t page_count() const { return pages_.size(); }
  std::size_t capacity() const { return pages_.size() * kPageSize; }
  std::span<std::uint8_t, kPageSize> Page(std::size_t number) { return *pages_[number]; }
  std::span<const std::uint8_t, kPageSize> Page(std::size_t number) const { return *pages_[number]; }
  // Frees every page.
  void Release() { pages_.clear(); }

 private:
  using Data = std::array<std::uint8_t, kPageSize>;
  std::vector<std::unique_ptr<Data>> pages_;
};

// REQUIRES: 0 <= index < store.capacity(). Outside, a read gives 0 and a
// write is dropped (never an access outside the pages).
std::uint8_t ReadPagedByte(const PagedStore& store, std::int32_t index);
void WritePagedByte(PagedStore& store, std::int32_t index, std::uint8_t byte);

// Why a decode stopped. The first three are the format's own; the others are
// malformed input that would otherwise reach outside the decoder's arrays.
enum class DecodeFailure : std::uint8_t {
  kNone,
  kErrorInTable,      // code lengths that do not form a complete code
  kBadTable,          // lengths that over-fill the code (also when the sum wraps), or none at all
  kBadBlockSize,      // a block header with symbol count 0
  kBadCodeLengths,    // a count field, code length, zero run or constant symbol out of range
  kBadDistance,       // a match reaching before the window or into bytes not yet produced
  kPastExpandedSize,  // the last match runs beyond the expected size
  kOutputTooSmall,    // the output store has no room for the expected size
};

// A few words on a failure, for people.
std::string_view DecodeFailureText(DecodeFailure failure);

// The code sizes of this stream format.
inline constexpr int kLiteralSymbols = 511;    // 256 literals, matches of 3..257 bytes
inline constexpr int kLengthSymbols = 19;      // codes the literal/length code lengths
inline constexpr int kDistanceSymbols = 17;    // distance 0, then 2^(s-1) + (s-1 extra bits)
inline constexpr int kMaxCodeLength = 16;
// Nodes for the codes longer than the lookup table, numbered after the
// symbols of the code being built.
inline constexpr std::size_t kTreeSize = 2 * kLiteralSymbols;

struct OverflowTree {
  std::array<std::uint16_t, kTreeSize> left{};
  std::array<std::uint16_t, kTreeSize> right{};
};

// Builds the lookup table (2^table_bits entries) and the overflow tree of a
// canonical code from its lengths (one per symbol, 0 = unused). Fails unless
// the lengths form exactly one complete code.
DecodeFailure BuildDecodeTable(int symbol_count, std::span<const std::uint8_t> lengths, int table_bits,
                               std::span<std::uint16_t> table, OverflowTree& tree);

// Expands the compressed bytes at input indexes 0 .. compressed_size - 1 into
// output indexes 0 .. expanded_size - 1. Input that ends early reads as zero
// bits. Returns true when the stream failed; `why` (if given) says why.
bool DecompressStream(std::int32_t compressed_size, const PagedStore& input, PagedStore& output,
                      std::int32_t expanded_size, DecodeFailure* why = nullptr);

}  // namespace fenwix
