#include "platform/deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fenwix {

namespace {

constexpr int kMinRun = 3;
constexpr int kMaxRun = 258;
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
// Symbols a block holds before a new one starts, as zlib's default buffer.
constexpr std::size_t kBlockTokens = 16383;
// A block's header at most: its type, three counts, the code length code
// and both codes' lengths at 7 + 7 bits each.
constexpr std::size_t kMostBlockHeaderBytes =
    (3 + 14 + kCodeLengthSymbols * 3 + (RunDeflater::kLiteralLengthSymbols + RunDeflater::kDistanceSymbols) * 14) / 8 +
    1;
constexpr int kFixedBlock = 1;
constexpr int kDynamicBlock = 2;

// The length symbols: the shortest length of each and how many extra bits
// follow it.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Each run length's symbol, less kFirstLengthSymbol.
constexpr std::array<std::uint8_t, kMaxRun + 1> kLengthSymbol = [] {
  std::array<std::uint8_t, kMaxRun + 1> table{};
  for (std::size_t code = 0; code + 1 < kLengthBase.size(); ++code) {
    for (int n = 0; n < (1 << kLengthExtraBits[code]); ++n) {
      table[static_cast<std::size_t>(kLengthBase[code] + n)] = static_cast<std::uint8_t>(code);
    }
  }
  table[kMaxRun] = kLengthBase.size() - 1;  // 258 has a symbol of its own
  return table;
}();
// The order in which the code length code's lengths are sent.
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
// The code length code's repeats: the previous length 3-6 times, zeros 3-10
// times, zeros 11-138 times.
constexpr int kRepeatPrevious = 16;
constexpr int kRepeatZeros = 17;
constexpr int kRepeatManyZeros = 18;

// Huffman code lengths for the counts, none above max_bits (0 for a symbol
// that never occurs). At least two symbols get a code, so that every
// decoder takes the code as complete.
template <std::size_t N>
std::array<std::uint8_t, N> CodeLengths(std::array<std::uint32_t, N> counts, int max_bits) {
  for (std::size_t filler = 0; std::count_if(counts.begin(), counts.end(), [](auto c) { return c > 0; }) < 2;
       ++filler) {
    if (counts[filler] == 0) counts[filler] = 1;
  }
  std::array<std::uint16_t, N> symbols{};
  std::size_t used = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (counts[s] > 0) symbols[used++] = static_cast<std::uint16_t>(s);
  }
  std::stable_sort(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(used),
                   [&](std::uint16_t a, std::uint16_t b) { return counts[a] < counts[b]; });
  // The tree from two queues, leaves (rarest first) and joined nodes (made
  // in order of weight): leaves are nodes 0..used-1, joined ones follow.
  std::array<std::uint64_t, 2 * N> weight{};
  std::array<std::uint16_t, 2 * N> parent{};
  for (std::size_t i = 0; i < used; ++i) weight[i] = counts[symbols[i]];
  std::size_t next_leaf = 0;
  std::size_t next_joined = used;
  std::size_t made = used;
  auto lightest = [&] {
    if (next_leaf < used && (next_joined >= made || weight[next_leaf] <= weight[next_joined])) return next_leaf++;
    return next_joined++;
  };
  while (made < 2 * used - 1) {
    const std::size_t a = lightest();
    const std::size_t b = lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<std::uint16_t>(made);
    ++made;
  }
  std::array<int, 2 * N> depth{};
  std::array<int, 64> per_length{};
  for (std::size_t node = made - 1; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
    if (node < used) ++per_length[std::min(depth[node], max_bits)];
  }
  // Deeper leaves were moved up to max_bits: take codes from the longest
  // length and split shorter ones until the code is exactly complete again.
  std::uint64_t total = 0;
  for (int bits = 1; bits <= max_bits; ++bits) total += std::uint64_t{static_cast<std::uint32_t>(per_length[bits])} << (max_bits - bits);
  while (total > (std::uint64_t{1} << max_bits)) {
    --per_length[max_bits];
    for (int bits = max_bits - 1; bits > 0; --bits) {
      if (per_length[bits] > 0) {
        --per_length[bits];
        per_length[bits + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The rarest symbols take the longest codes.
  std::array<std::uint8_t, N> lengths{};
  std::size_t at = 0;
  for (int bits = max_bits; bits > 0; --bits) {
    for (int n = 0; n < per_length[bits]; ++n) lengths[symbols[at++]] = static_cast<std::uint8_t>(bits);
  }
  return lengths;
}

// The canonical codes of the lengths, bit-reversed: deflate sends a code's
// first bit first, and the writer fills bytes from their lowest bit.
template <std::size_t N>
std::array<std::uint16_t, N> Codes(const std::array<std::uint8_t, N>& lengths) {
  std::array<int, kMaxCodeBits + 2> per_length{};
  for (std::uint8_t length : lengths) ++per_length[length];
  per_length[0] = 0;
  std::array<int, kMaxCodeBits + 2> next{};
  int code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  std::array<std::uint16_t, N> codes{};
  for (std::size_t s = 0; s < N; ++s) {
    const int bits = lengths[s];
    if (bits == 0) continue;
    const unsigned value = static_cast<unsigned>(next[bits]++);
    unsigned reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1u) << (bits - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

// The fixed codes' lengths. The fixed literal code has two symbols more
// than are ever sent, which count in numbering its codes.
constexpr std::size_t kFixedLiteralSymbols = 288;
constexpr std::array<std::uint8_t, kFixedLiteralSymbols> kFixedLiteralLengths = [] {
  std::array<std::uint8_t, kFixedLiteralSymbols> lengths{};
  for (std::size_t s = 0; s < kFixedLiteralSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return lengths;
}();
constexpr std::array<std::uint8_t, RunDeflater::kDistanceSymbols> kFixedDistanceLengths = [] {
  std::array<std::uint8_t, RunDeflater::kDistanceSymbols> lengths{};
  lengths.fill(5);
  return lengths;
}();

// One entry of the code lengths as sent: a code length symbol and the value
// of its extra bits.
struct LengthToken {
  std::uint8_t symbol;
  std::uint8_t extra;
};
constexpr std::array<int, kCodeLengthSymbols> kCodeLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                      0, 0, 0, 0, 0, 0, 2, 3, 7};

// The lengths of both codes, one after the other, with their repeats
// folded into the code length code's repeat symbols.
std::vector<LengthToken> FoldLengths(std::span<const std::uint8_t> lengths) {
  std::vector<LengthToken> folded;
  std::size_t i = 0;
  while (i < lengths.size()) {
    const std::uint8_t length = lengths[i];
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const std::size_t n = std::min<std::size_t>(run, 138);
        folded.push_back({kRepeatManyZeros, static_cast<std::uint8_t>(n - 11)});
        run -= n;
      }
      if (run >= 3) {
        folded.push_back({kRepeatZeros, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      folded.push_back({length, 0});
      --run;
      while (run >= 3) {
        const std::size_t n = std::min<std::size_t>(run, 6);
        folded.push_back({kRepeatPrevious, static_cast<std::uint8_t>(n - 3)});
        run -= n;
      }
    }
    for (; run > 0; --run) folded.push_back({length, 0});
  }
  return folded;
}

// How long a run of `byte` starts at data[at], at most `limit` bytes.
std::size_t RunLength(const std::uint8_t* data, std::size_t limit, std::uint8_t byte) {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101ull * byte;
    for (; n + 8 <= limit; n += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + n, 8);
      if (const std::uint64_t differs = word ^ pattern; differs != 0) {
        return n + static_cast<std::size_t>(std::countr_zero(differs)) / 8;
      }
    }
  }
  while (n < limit && data[n] == byte) ++n;
  return n;
}

}  // namespace

void RunDeflater::Compress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  tokens_.resize(kBlockTokens);
  token_count_ = 0;
  literal_counts_.fill(0);
  runs_ = 0;
  bits_ = 0;
  bit_count_ = 0;
  // Room for the worst case, every byte a literal of at most nine bits
  // plus each block's codes; what is left over goes at the end.
  const std::size_t size = data.size();
  const std::size_t room = size + size / 8 + (size / kBlockTokens + 2) * kMostBlockHeaderBytes;
  if (room > room_) {
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    room_ = room;
  }
  cursor_ = buffer_.get();
  std::size_t at = 0;
  while (at < size) {
    if (token_count_ == kBlockTokens) WriteBlock(false);
    if (at > 0 && data[at] == data[at - 1]) {
      const std::size_t run = RunLength(data.data() + at, std::min<std::size_t>(kMaxRun, size - at), data[at - 1]);
      if (run >= kMinRun) {
        tokens_[token_count_++] = static_cast<std::uint16_t>(kEndOfBlock + run - kMinRun);
        ++literal_counts_[static_cast<std::size_t>(kFirstLengthSymbol + kLengthSymbol[run])];
        ++runs_;
        at += run;
        continue;
      }
    }
    tokens_[token_count_++] = data[at];
    ++literal_counts_[data[at]];
    ++at;
  }
  WriteBlock(true);
  out.insert(out.end(), buffer_.get(), cursor_);
}

void RunDeflater::Put(std::uint32_t value, int count) {
  bits_ |= std::uint64_t{value} << bit_count_;
  bit_count_ += count;
  if (bit_count_ >= 32) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits_), static_cast<std::uint8_t>(bits_ >> 8),
                                   static_cast<std::uint8_t>(bits_ >> 16), static_cast<std::uint8_t>(bits_ >> 24)};
    std::memcpy(cursor_, bytes, 4);
    cursor_ += 4;
    bits_ >>= 32;
    bit_count_ -= 32;
  }
}

void RunDeflater::WriteBlock(bool last) {
  literal_counts_[kEndOfBlock] = 1;
  std::array<std::uint32_t, kDistanceSymbols> distance_counts{};
  distance_counts[0] = runs_;  // every match is one byte back
  const auto literal_lengths = CodeLengths(literal_counts_, kMaxCodeBits);
  const auto distance_lengths = CodeLengths(distance_counts, kMaxCodeBits);

  // The code lengths as sent: both codes' lengths, up to their last used symbols.
  std::size_t literal_sent = kLiteralLengthSymbols;
  while (literal_sent > kFirstLengthSymbol && literal_lengths[literal_sent - 1] == 0) --literal_sent;
  std::size_t distance_sent = kDistanceSymbols;
  while (distance_sent > 1 && distance_lengths[distance_sent - 1] == 0) --distance_sent;
  std::vector<std::uint8_t> both(literal_lengths.begin(), literal_lengths.begin() + static_cast<std::ptrdiff_t>(literal_sent));
  both.insert(both.end(), distance_lengths.begin(), distance_lengths.begin() + static_cast<std::ptrdiff_t>(distance_sent));
  const std::vector<LengthToken> folded = FoldLengths(both);
  std::array<std::uint32_t, kCodeLengthSymbols> length_counts{};
  for (const LengthToken& t : folded) ++length_counts[t.symbol];
  const auto length_lengths = CodeLengths(length_counts, kMaxCodeLengthBits);
  std::size_t length_sent = kCodeLengthSymbols;
  while (length_sent > 4 && length_lengths[kCodeLengthOrder[length_sent - 1]] == 0) --length_sent;

  // The shorter of own and fixed codes; the extra bits are the same in both.
  auto data_bits = [&](const auto& literal, const auto& distance) {
    std::uint64_t bits = std::uint64_t{runs_} * distance[0];
    for (int s = 0; s < kLiteralLengthSymbols; ++s) bits += std::uint64_t{literal_counts_[static_cast<std::size_t>(s)]} * literal[static_cast<std::size_t>(s)];
    return bits;
  };
  std::uint64_t own = 5 + 5 + 4 + 3 * length_sent + data_bits(literal_lengths, distance_lengths);
  for (const LengthToken& t : folded) own += length_lengths[t.symbol] + static_cast<std::uint64_t>(kCodeLengthExtraBits[t.symbol]);
  const bool fixed = data_bits(kFixedLiteralLengths, kFixedDistanceLengths) <= own;

  Put(last ? 1 : 0, 1);
  Put(fixed ? kFixedBlock : kDynamicBlock, 2);
  std::array<std::uint8_t, kLiteralLengthSymbols> literal = literal_lengths;
  std::array<std::uint16_t, kLiteralLengthSymbols> literal_codes{};
  if (fixed) {
    static const auto kFixedLiteralCodes = Codes(kFixedLiteralLengths);
    std::copy_n(kFixedLiteralLengths.begin(), kLiteralLengthSymbols, literal.begin());
    std::copy_n(kFixedLiteralCodes.begin(), kLiteralLengthSymbols, literal_codes.begin());
  } else {
    literal_codes = Codes(literal_lengths);
  }
  const auto& distance = fixed ? kFixedDistanceLengths : distance_lengths;
  if (!fixed) {
    Put(static_cast<std::uint32_t>(literal_sent - kFirstLengthSymbol), 5);
    Put(static_cast<std::uint32_t>(distance_sent - 1), 5);
    Put(static_cast<std::uint32_t>(length_sent - 4), 4);
    for (std::size_t i = 0; i < length_sent; ++i) Put(length_lengths[kCodeLengthOrder[i]], 3);
    const auto length_codes = Codes(length_lengths);
    for (const LengthToken& t : folded) {
      Put(length_codes[t.symbol], length_lengths[t.symbol]);
      if (kCodeLengthExtraBits[t.symbol] > 0) Put(t.extra, kCodeLengthExtraBits[t.symbol]);
    }
  }
  const auto distance_codes = Codes(distance);
  for (std::size_t i = 0; i < token_count_; ++i) {
    const std::uint16_t token = tokens_[i];
    if (token < kEndOfBlock) {
      Put(literal_codes[token], literal[token]);
      continue;
    }
    const int run = token - kEndOfBlock + kMinRun;
    const std::size_t code = kLengthSymbol[static_cast<std::size_t>(run)];
    const std::size_t symbol = kFirstLengthSymbol + code;
    Put(literal_codes[symbol], literal[symbol]);
    if (kLengthExtraBits[code] > 0) Put(static_cast<std::uint32_t>(run - kLengthBase[code]), kLengthExtraBits[code]);
    Put(distance_codes[0], distance[0]);
  }
  Put(literal_codes[kEndOfBlock], literal[kEndOfBlock]);
  if (last) {
    for (; bit_count_ > 0; bit_count_ -= 8) {
      *cursor_++ = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8;
    }
    bit_count_ = 0;
  }

  token_count_ = 0;
  literal_counts_.fill(0);
  runs_ = 0;
}

}  // namespace fenwix
