// A deflate encoder (raw deflate data, RFC 1951) whose only matches repeat
// the byte before them (distance 1): rows of a picture filtered against the
// row above are mostly runs of one byte, and finding those a word at a time
// costs a fraction of a general encoder's search. Each block gets Huffman
// codes of its own, or the fixed ones where those come out shorter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fenwix {

class RunDeflater {
 public:
  // Appends the deflate data of `data` to `out`.
  void Compress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

  // The symbols of one block: literal byte values, or 256 + (length - 3)
  // for a run of that length.
  static constexpr int kLiteralLengthSymbols = 286;
  static constexpr int kDistanceSymbols = 30;

 private:
  void WriteBlock(bool last);
  // Appends `count` bits of `value`, lowest first.
  void Put(std::uint32_t value, int count);

  std::vector<std::uint16_t> tokens_;  // kept from call to call
  std::size_t token_count_ = 0;
  std::array<std::uint32_t, kLiteralLengthSymbols> literal_counts_{};
  std::uint32_t runs_ = 0;
  // The data written so far, kept from call to call.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t room_ = 0;
  std::uint8_t* cursor_ = nullptr;  // where the next bytes go
  // The bits not yet written.
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
};

}  // namespace fenwix
