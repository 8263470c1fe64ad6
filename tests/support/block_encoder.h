// A small encoder for the .hus/.vip block streams, for building test input:
// a bit writer, canonical codes from code lengths, the three code headers of
// a block, and tokens (literals and matches) written with them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fixtures.h"

namespace fenwix::test {

// Writes values most significant bit first; the last byte is padded with 0-bits.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  // A pattern of '0' and '1'; spaces are for reading only.
  void PutPattern(std::string_view pattern) {
    for (char c : pattern) {
      if (c != ' ') PutBit(c == '1');
    }
  }
  std::size_t bit_count() const { return bits_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  void PutBit(bool bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  Bytes bytes_;
  std::size_t bits_ = 0;
};

using Lengths = std::vector<std::uint8_t>;

// Canonical codes: shorter codes first, equal lengths in symbol order.
inline std::vector<std::uint32_t> CanonicalCodes(const Lengths& lengths) {
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t next = 0;
  for (int len = 1; len <= 16; ++len) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == len) codes[s] = next++;
    }
    next <<= 1;
  }
  return codes;
}

// A code ready for writing symbols.
struct Code {
  explicit Code(Lengths l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
  void Put(BitWriter& w, int symbol) const {
    ASSERT_LT(static_cast<std::size_t>(symbol), lengths.size());
    ASSERT_GT(lengths[symbol], 0) << "symbol " << symbol << " has no code";
    w.Put(codes[symbol], lengths[symbol]);
  }
  Lengths lengths;
  std::vector<std::uint32_t> codes;
};

inline std::size_t TrimmedCount(const Lengths& lengths) {
  std::size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// One code length of the length or distance code: 0..6 in three bits, 7 and
// more as (length - 4) 1-bits and a 0-bit.
inline void PutSmallLength(BitWriter& w, int length) {
  if (length < 7) {
    w.Put(static_cast<std::uint32_t>(length), 3);
    return;
  }
  for (int i = 0; i < length - 4; ++i) w.Put(1, 1);
  w.Put(0, 1);
}

// The length code (with_zero_field: the 2-bit zero run after its third
// length) or the distance code.
inline void PutSmallCode(BitWriter& w, const Lengths& lengths, bool with_zero_field) {
  const std::size_t n = TrimmedCount(lengths);
  w.Put(static_cast<std::uint32_t>(n), 5);
  std::size_t i = 0;
  while (i < n) {
    PutSmallLength(w, lengths[i++]);
    if (with_zero_field && i == 3) {
      std::uint32_t zeros = 0;
      while (zeros < 3 && i < n && lengths[i] == 0) {
        ++zeros;
        ++i;
      }
      w.Put(zeros, 2);
    }
  }
}

// The literal/length code lengths, coded with the length code.
inline void PutLiteralCode(BitWriter& w, const Lengths& literal, const Code& length_code) {
  const std::size_t n = TrimmedCount(literal);
  w.Put(static_cast<std::uint32_t>(n), 9);
  std::size_t i = 0;
  while (i < n) {
    if (literal[i] != 0) {
      length_code.Put(w, literal[i++] + 2);
      continue;
    }
    std::size_t run = 0;
    while (i + run < n && literal[i + run] == 0) ++run;
    i += run;
    while (run > 0) {
      if (run >= 20) {
        const std::size_t k = std::min<std::size_t>(run, 20 + 511);
        length_code.Put(w, 2);
        w.Put(static_cast<std::uint32_t>(k - 20), 9);
        run -= k;
      } else if (run >= 3) {
        const std::size_t k = std::min<std::size_t>(run, 3 + 15);
        length_code.Put(w, 1);
        w.Put(static_cast<std::uint32_t>(k - 3), 4);
        run -= k;
      } else {
        length_code.Put(w, 0);
        run -= 1;
      }
    }
  }
}

// A literal byte or a match of 3..257 bytes at distance 0..65535.
struct Token {
  int symbol;
  int distance = 0;
};
inline Token Literal(std::uint8_t byte) { return Token{byte}; }
inline Token Match(int length, int distance) { return Token{length + 253, distance}; }

struct BlockCodes {
  Lengths length_code;    // 19 symbols
  Lengths literal_code;   // 511 symbols
  Lengths distance_code;  // 17 symbols

  // Complete codes in which every symbol has a code: 13 x 4 + 6 x 5 bits,
  // 1 x 8 + 510 x 9 bits, 15 x 4 + 2 x 5 bits.
  static BlockCodes Flat() {
    BlockCodes codes;
    codes.length_code.assign(19, 4);
    std::fill(codes.length_code.begin() + 13, codes.length_code.end(), 5);
    codes.literal_code.assign(511, 9);
    codes.literal_code[0] = 8;
    codes.distance_code.assign(17, 4);
    codes.distance_code[15] = codes.distance_code[16] = 5;
    return codes;
  }
};

inline void PutDistance(BitWriter& w, const Code& distance_code, int distance) {
  if (distance == 0) {
    distance_code.Put(w, 0);
    return;
  }
  const int symbol = std::bit_width(static_cast<unsigned>(distance));
  distance_code.Put(w, symbol);
  w.Put(static_cast<std::uint32_t>(distance - (1 << (symbol - 1))), symbol - 1);
}

inline void PutTokens(BitWriter& w, const Code& literal_code, const Code& distance_code,
                      std::span<const Token> tokens) {
  for (const Token& t : tokens) {
    literal_code.Put(w, t.symbol);
    if (t.symbol >= 256) PutDistance(w, distance_code, t.distance);
  }
}

// One whole block: symbol count, the three codes, the tokens.
inline void PutBlock(BitWriter& w, const BlockCodes& codes, std::span<const Token> tokens) {
  w.Put(static_cast<std::uint32_t>(tokens.size()), 16);
  PutSmallCode(w, codes.length_code, true);
  PutLiteralCode(w, codes.literal_code, Code(codes.length_code));
  PutSmallCode(w, codes.distance_code, false);
  PutTokens(w, Code(codes.literal_code), Code(codes.distance_code), tokens);
}

// The tokens in blocks of at most `block_symbols` symbols, with flat codes.
inline Bytes EncodeTokens(std::span<const Token> tokens, std::size_t block_symbols = 65535) {
  BitWriter w;
  const BlockCodes codes = BlockCodes::Flat();
  for (std::size_t at = 0; at < tokens.size(); at += block_symbols) {
    PutBlock(w, codes, tokens.subspan(at, std::min(block_symbols, tokens.size() - at)));
  }
  return w.bytes();
}

inline std::vector<Token> LiteralsOf(const Bytes& bytes) {
  std::vector<Token> tokens;
  for (std::uint8_t b : bytes) tokens.push_back(Literal(b));
  return tokens;
}

// A stream that expands to exactly `bytes`, as plain literals.
inline Bytes EncodeLiterals(const Bytes& bytes) { return EncodeTokens(LiteralsOf(bytes)); }

// What the tokens expand to, the plain way.
inline Bytes ExpandTokens(std::span<const Token> tokens) {
  Bytes out;
  for (const Token& t : tokens) {
    if (t.symbol < 256) {
      out.push_back(static_cast<std::uint8_t>(t.symbol));
      continue;
    }
    for (int i = 0; i < t.symbol - 253; ++i) out.push_back(out[out.size() - t.distance - 1]);
  }
  return out;
}

}  // namespace fenwix::test
