/*
 * Checks DecompressStream, BuildDecodeTable and PagedStore. Streams built with the test BitWriter
 * and block encoder are expanded into paged stores. The output, or the DecodeFailure reported, is
 * compared with the plain expansion of the same tokens. As the hand-built cases write it, a block
 * is a 16-bit symbol count, a small length code, a literal code sent through that length code, a
 * distance code, then the symbols. StoreOf and Decode wrap the paged input and output; the case
 * tables cover each form of a block, refused streams, and the limits of the output store.
 */
#include "formats/decompress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/block_encoder.h"
#include "support/fixtures.h"

namespace fenwix {
namespace {

using test::BitWriter;
using test::BlockCodes;
using test::Bytes;
using test::Code;
using test::Lengths;
using test::Literal;
using test::Match;
using test::Token;

PagedStore StoreOf(const Bytes& bytes) {
  // Pages are counted from the byte length, so the store's capacity can exceed the input; Decode
  // passes the real size separately.
  PagedStore store(PagedStore::PagesFor(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    WritePagedByte(store, static_cast<std::int32_t>(i), bytes[i]);
  }
  return store;
}

// failed is DecompressStream's return, true when it refuses; why starts as kNone and is passed for
// the decoder to fill.
struct Decoded {
  bool failed = false;
  DecodeFailure why = DecodeFailure::kNone;
  Bytes bytes;  // the whole output store
};

// Expands `stream` (or its first `compressed_size` bytes) into a store of
// pages for `expanded_size` bytes, or of `output_pages` pages.
Decoded Decode(const Bytes& stream, std::int32_t expanded_size,
               std::optional<std::int32_t> compressed_size = {},
               std::optional<std::size_t> output_pages = {}) {
  const PagedStore input = StoreOf(stream);
  // output_pages overrides the page count so that a test can give the output too little room.
  PagedStore output(output_pages.value_or(PagedStore::PagesFor(static_cast<std::size_t>(expanded_size))));
  Decoded d;
  const std::int32_t size = compressed_size.value_or(static_cast<std::int32_t>(stream.size()));
  d.failed = DecompressStream(size, input, output, expanded_size, &d.why);
  // Reads the whole capacity, not just expanded_size, so any writes beyond the expected size would
  // show in bytes.
  for (std::size_t i = 0; i < output.capacity(); ++i) {
    d.bytes.push_back(ReadPagedByte(output, static_cast<std::int32_t>(i)));
  }
  return d;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A code sent as count 0 and its only symbol.
void PutConstantSmallCode(BitWriter& w, int symbol) {
  // A 5-bit count of 0 means no lengths follow, only one 5-bit symbol, which then takes no bits
  // when decoded, as the constant-literal case shows.
  w.Put(0, 5);
  w.Put(static_cast<std::uint32_t>(symbol), 5);
}
void PutConstantLiteralCode(BitWriter& w, int symbol) {
  // Literal codes use 9-bit fields, wide enough for symbols up to 510.
  w.Put(0, 9);
  w.Put(static_cast<std::uint32_t>(symbol), 9);
}

// Lengths 1, 2, ..., 15, 16, 16 on the given symbols: a complete code whose
// longer codes go through the overflow tree.
Lengths DeepCode(std::size_t symbol_count, const std::vector<int>& symbols) {
  // Lengths 1 to 15 plus two of 16 sum to 1 - 2^-15 + 2 x 2^-16 = 1, a complete code; each caller
  // passes exactly 17 symbols.
  Lengths lengths(symbol_count, 0);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    lengths[symbols[i]] = static_cast<std::uint8_t>(std::min<std::size_t>(i + 1, 16));
  }
  return lengths;
}

Bytes DeepCodesStream(const std::vector<Token>& tokens) {
  BlockCodes codes;
  // 19 symbols: lengths 1..13, 15, 15, 16, 16, 16, 16; the zero runs get the short ones.
  codes.length_code = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 16, 16, 16, 16};
  std::vector<int> literal_symbols;
  for (int c = 'a'; c <= 'o'; ++c) literal_symbols.push_back(c);
  // 256 and 510 are the match symbols for lengths 3 and 257, the only match lengths the deep-code
  // tokens use.
  literal_symbols.push_back(256);
  literal_symbols.push_back(510);
  codes.literal_code = DeepCode(511, literal_symbols);
  codes.distance_code = DeepCode(17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  BitWriter w;
  test::PutBlock(w, codes, tokens);
  return w.bytes();
}

struct StreamCase {
  const char* name;
  Bytes stream;
  Bytes expected;
};

std::vector<StreamCase> StreamCases() {
  std::vector<StreamCase> cases;
  {
    // Every symbol is the literal 0x41 and takes no bits.
    BitWriter w;
    // 5 symbols in the block.
    w.Put(5, 16);
    PutConstantSmallCode(w, 0);
    PutConstantLiteralCode(w, 0x41);
    PutConstantSmallCode(w, 0);
    cases.push_back({"constant literal code", w.bytes(), Text("AAAAA")});
  }
  {
    const std::vector<Token> tokens{Literal('A'), Match(4, 0)};
    // Distance 0 copies from one byte back, so a match of 4 after A gives four more A.
    cases.push_back({"distance 0 repeats the last byte", test::EncodeTokens(tokens), Text("AAAAA")});
  }
  {
    const std::vector<Token> tokens{Literal('x'), Match(3, 0)};
    EXPECT_EQ(tokens[1].symbol, 256);
    cases.push_back({"symbol 256 is a match of 3", test::EncodeTokens(tokens), Text("xxxx")});
  }
  {
    // A match of 257 at distance 1 repeats the two-byte pattern: 2 + 257 = 259 alternating bytes.
    const std::vector<Token> tokens{Literal('a'), Literal('b'), Match(257, 1)};
    EXPECT_EQ(tokens[2].symbol, 510);
    Bytes expected;
    for (int i = 0; i < 259; ++i) expected.push_back(i % 2 ? 'b' : 'a');
    cases.push_back({"symbol 510 is a match of 257", test::EncodeTokens(tokens), expected});
  }
  {
    // The distance code names symbol 3 only, so the two extra bits "10"
    // follow the match symbol directly: distance 4 + 2.
    BitWriter w;
    const BlockCodes flat = BlockCodes::Flat();
    // 8 symbols: seven literals and one match.
    w.Put(8, 16);
    test::PutSmallCode(w, flat.length_code, true);
    test::PutLiteralCode(w, flat.literal_code, Code(flat.length_code));
    // The distance code holds symbol 3 alone, so the symbol costs no bits and only its extra bits
    // are sent.
    PutConstantSmallCode(w, 3);
    const Code literal(flat.literal_code);
    for (char c : std::string("abcdefg")) literal.Put(w, c);
    literal.Put(w, 256);
    // Distance 6 copies from seven bytes back, since distance 0 is one back, which starts at a and
    // yields abc.
    w.PutPattern("10");
    cases.push_back({"distance symbol 3 with extra bits 10", w.bytes(), Text("abcdefgabc")});
  }
  {
    // A distance code with lengths 1, 2, 3, 4, 5, 6, 7, 9, 9, 9, 9 written
    // out by hand: 6 as 110, 7 as 1110, 9 as 111110.
    BitWriter w;
    const BlockCodes flat = BlockCodes::Flat();
    std::vector<Token> tokens;
    for (int i = 0; i < 100; ++i) tokens.push_back(Literal(static_cast<std::uint8_t>(i)));
    tokens.push_back(Match(3, 20));  // symbol 5, length 6
    tokens.push_back(Match(3, 40));  // symbol 6, length 7
    tokens.push_back(Match(3, 70));  // symbol 7, length 9
    tokens.push_back(Match(3, 1));   // symbol 1, length 2
    w.Put(static_cast<std::uint32_t>(tokens.size()), 16);
    test::PutSmallCode(w, flat.length_code, true);
    test::PutLiteralCode(w, flat.literal_code, Code(flat.length_code));
    // 11 distance lengths follow, in 3-bit fields with longer forms above 6.
    w.Put(11, 5);
    w.PutPattern("001 010 011 100 101 110 1110 111110 111110 111110 111110");
    const Lengths distance{1, 2, 3, 4, 5, 6, 7, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0};
    test::PutTokens(w, Code(flat.literal_code), Code(distance), tokens);
    cases.push_back({"length forms 6, 7 and 9", w.bytes(), test::ExpandTokens(tokens)});
  }
  {
    // Length code lengths 2, 2, 2, then the 2-bit field 3 (three zeros),
    // then 2: symbols 0, 1, 2 and 6 (the literal length 4).
    BitWriter w;
    std::vector<Token> tokens;
    for (int c = 'p'; c >= 'a'; --c) tokens.push_back(Literal(static_cast<std::uint8_t>(c)));
    w.Put(static_cast<std::uint32_t>(tokens.size()), 16);
    // 7 length-code entries.
    w.Put(7, 5);
    w.PutPattern("010 010 010 11 010");
    const Lengths length_code{2, 2, 2, 0, 0, 0, 2};
    Lengths literal(511, 0);
    for (int c = 'a'; c <= 'p'; ++c) literal[c] = 4;
    test::PutLiteralCode(w, literal, Code(length_code));
    PutConstantSmallCode(w, 0);
    // An all-zero distance code is enough since the tokens hold no matches.
    test::PutTokens(w, Code(literal), Code(Lengths(17, 0)), tokens);
    cases.push_back({"zero run after the third length", w.bytes(), test::ExpandTokens(tokens)});
  }
  {
    std::vector<Token> tokens;
    for (int round = 0; round < 2; ++round) {
      for (int c = 'a'; c <= 'o'; ++c) tokens.push_back(Literal(static_cast<std::uint8_t>(c)));
    }
    // The 30 literals and earlier matches give every distance here bytes to copy, while the deep
    // codes force long entries past the lookup tables.
    for (int d : {0, 1, 2, 5, 9, 20, 40}) tokens.push_back(Match(3, d));
    tokens.push_back(Match(257, 14));
    cases.push_back(
        {"codes longer than the lookup tables", DeepCodesStream(tokens), test::ExpandTokens(tokens)});
  }
  {
    // Two blocks with different codes.
    BitWriter w;
    // ab, then a match of 5 at distance 1 copying ababa: 7 bytes.
    const std::vector<Token> first{Literal('a'), Literal('b'), Match(5, 1)};
    test::PutBlock(w, BlockCodes::Flat(), first);
    // The second block's own count of 3, then three constant codes, so every symbol is z.
    w.Put(3, 16);
    PutConstantSmallCode(w, 0);
    PutConstantLiteralCode(w, 'z');
    PutConstantSmallCode(w, 0);
    cases.push_back({"a second block with codes of its own", w.bytes(), Text("abababazzz")});
  }
  return cases;
}

TEST(DecompressStream, DecodesTheFormsOfABlock) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.stream, static_cast<std::int32_t>(c.expected.size()));
    ASSERT_FALSE(d.failed) << static_cast<int>(d.why);
    // Compares only the expected prefix, since the pages hold more bytes than the expansion.
    EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + c.expected.size()), c.expected);
  }
}

TEST(DecompressStream, InputThatEndsEarlyReadsAsZeroBits) {
  // Literal symbol 0 has the all-zero code of the flat code: cut off, it
  // still decodes. The bytes behind the cut are not read.
  BitWriter w;
  test::PutBlock(w, BlockCodes::Flat(), std::vector<Token>{Literal('A'), Literal(0), Literal(0)});
  // Drops the last 16 bits, rounded up to whole bytes, so part of the trailing zero codes lies
  // past the compressed size.
  const std::size_t cut = (w.bit_count() - 16 + 7) / 8;
  // 0xFF bytes follow the cut in the input store; reading them as data instead of zero bits would
  // change the decoded symbols.
  const Bytes stream = test::Cat({Bytes(w.bytes().begin(), w.bytes().begin() + cut), test::Repeat(0xFF, 8)});
  const Decoded d = Decode(stream, 3, static_cast<std::int32_t>(cut));
  ASSERT_FALSE(d.failed);
  EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + 3), (Bytes{'A', 0, 0}));
}

// A long stream of many blocks and matches of every reach, spread over
// several input and output pages, against the plain expansion of its tokens.
TEST(DecompressStream, RoundTripsOverPagesAndWindowWraps) {
  // A fixed-seed linear congruential generator gives the same stream on every run.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  std::vector<Token> tokens;
  std::size_t produced = 0;
  while (produced < 250000) {
    // The first two tokens are literals; after that about one token in 20 is a match.
    if (produced < 2 || next(20) < 19) {
      tokens.push_back(Literal(static_cast<std::uint8_t>(next(256))));
      produced += 1;
      continue;
    }
    // The longest match, the farthest reach, or a short one close by.
    const std::uint32_t form = next(4);
    // 26623 is the farthest distance used, and the failure case refuses 26624. produced - 1 keeps
    // every match inside written bytes, since distance 0 is one back.
    const std::size_t reach = std::min<std::size_t>(produced - 1, 26623);
    const std::size_t near = next(static_cast<std::uint32_t>(std::min<std::size_t>(reach, 300)) + 1);
    const int length = form == 0 ? 257 : 3 + static_cast<int>(next(40));
    tokens.push_back(Match(length, static_cast<int>(form == 1 ? reach : near)));
    produced += static_cast<std::size_t>(length);
  }
  const Bytes expected = test::ExpandTokens(tokens);
  const Bytes stream = test::EncodeTokens(tokens, 4000);
  // Ensures the compressed input spans more than one page.
  ASSERT_GT(stream.size(), kPageSize);
  const Decoded d = Decode(stream, static_cast<std::int32_t>(expected.size()));
  ASSERT_FALSE(d.failed) << static_cast<int>(d.why);
  // Compares the whole expansion; d.bytes is longer because of page rounding.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d.bytes.begin()));
}

struct FailureCase {
  const char* name;
  Bytes stream;
  std::int32_t expanded_size;
  DecodeFailure why;
};

// The start of a block with `symbols` symbols and flat length and literal codes.
BitWriter FlatBlockStart(std::uint32_t symbols) {
  BitWriter w;
  const BlockCodes flat = BlockCodes::Flat();
  // The distance code is left for each case to append.
  w.Put(symbols, 16);
  test::PutSmallCode(w, flat.length_code, true);
  test::PutLiteralCode(w, flat.literal_code, Code(flat.length_code));
  return w;
}

std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  // A one-symbol block followed by a hand-written length code.
  auto with_length_code = [](const char* pattern) {
    BitWriter w;
    w.Put(1, 16);
    w.PutPattern(pattern);
    return w.bytes();
  };
  {
    BitWriter w;
    // A block size of 0 is refused although the codes after it are well formed.
    w.Put(0, 16);
    PutConstantSmallCode(w, 0);
    PutConstantLiteralCode(w, 'A');
    PutConstantSmallCode(w, 0);
    cases.push_back({"Bad BlockSize", w.bytes(), 4, DecodeFailure::kBadBlockSize});
  }
  cases.push_back({"no input at all is a block of size 0", {}, 4, DecodeFailure::kBadBlockSize});
  // The patterns hold a 5-bit count, then 3-bit lengths, with a 2-bit zero-run field after the
  // third length. Lengths 1, 2, 3 leave the code incomplete.
  cases.push_back({"lengths 1, 2, 3: Error in Table", with_length_code("00011 001 010 011 00"), 4,
                   DecodeFailure::kErrorInTable});
  // Four lengths of 1 sum to 4 x 2^15 = 2^17 in a 16-bit sum, which wraps to 0.
  cases.push_back({"lengths 1, 1, 1, 1 wrap to a sum of 0", with_length_code("00100 001 001 001 00 001"), 4,
                   DecodeFailure::kBadTable});
  cases.push_back({"lengths all 0 with a count above 0", with_length_code("00011 000 000 000 00"), 4,
                   DecodeFailure::kBadTable});
  // A count of 20 exceeds the 19 length-code symbols.
  cases.push_back({"length code count 20", with_length_code("10100"), 4, DecodeFailure::kBadCodeLengths});
  // Lengths above 6 are written as 111, one more 1 for each step above 7, and a closing 0: 13 ones
  // and a 0 give 7 + 10 = 17.
  cases.push_back({"a code length of 17", with_length_code("00001 1111111111111 0"), 4,
                   DecodeFailure::kBadCodeLengths});
  // Sixteen 1 bits, which close at 7 + 13 = 20.
  cases.push_back({"a code length of 20", with_length_code("00001 1111111111111111"), 4,
                   DecodeFailure::kBadCodeLengths});
  // Length-code symbols run from 0 to 18.
  cases.push_back({"constant length code symbol 19", with_length_code("00000 10011"), 4,
                   DecodeFailure::kBadCodeLengths});
  {
    BitWriter w;
    w.Put(1, 16);
    PutConstantSmallCode(w, 2);  // every length-code symbol is a long zero run
    w.Put(511, 9);
    w.Put(511, 9);  // 20 + 511 zeros
    cases.push_back({"a zero run past the 511 lengths", w.bytes(), 4, DecodeFailure::kBadCodeLengths});
  }
  {
    BitWriter w;
    w.Put(1, 16);
    PutConstantSmallCode(w, 0);
    // Literal symbols run from 0 to 510.
    PutConstantLiteralCode(w, 511);
    cases.push_back({"constant literal symbol 511", w.bytes(), 4, DecodeFailure::kBadCodeLengths});
  }
  {
    BitWriter w = FlatBlockStart(1);
    // There are 17 distance symbols, so a count of 18 is refused.
    w.Put(18, 5);
    cases.push_back({"distance code count 18", w.bytes(), 4, DecodeFailure::kBadCodeLengths});
  }
  {
    BitWriter w = FlatBlockStart(1);
    // Distance symbols run from 0 to 16.
    PutConstantSmallCode(w, 17);
    cases.push_back({"constant distance symbol 17", w.bytes(), 4, DecodeFailure::kBadCodeLengths});
  }
  // Distance 0 needs one earlier byte, and none has been written.
  cases.push_back({"a match before any byte", test::EncodeTokens(std::vector<Token>{Match(3, 0)}), 3,
                   DecodeFailure::kBadDistance});
  cases.push_back({"a match reaching a byte not yet written",
                   test::EncodeTokens(std::vector<Token>{Literal('a'), Match(3, 1)}), 4,
                   DecodeFailure::kBadDistance});
  {
    // 26700 bytes are written, so distance 26624 reaches bytes that exist yet lies outside the
    // window.
    std::vector<Token> tokens = test::LiteralsOf(Bytes(26700, 'q'));
    tokens.push_back(Match(3, 26624));
    cases.push_back({"a match reaching before the window", test::EncodeTokens(tokens), 26703,
                     DecodeFailure::kBadDistance});
  }
  // 1 + 10 = 11 bytes against an expected 5.
  cases.push_back({"a last match past the expected size",
                   test::EncodeTokens(std::vector<Token>{Literal('a'), Match(10, 0)}), 5,
                   DecodeFailure::kPastExpandedSize});
  return cases;
}

TEST(DecompressStream, RefusesMalformedStreams) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.stream, c.expanded_size);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.why, c.why);
  }
}

TEST(DecompressStream, WritesNothingBeyondTheExpectedSize) {
  // 1 + 104 x 257 bytes would be 26729: the window fills exactly once and is
  // written; the rest of the last match is dropped.
  std::vector<Token> tokens{Literal('a')};
  for (int i = 0; i < 104; ++i) tokens.push_back(Match(257, 0));
  // The expected size equals one page, so the output store has exactly one page.
  const Decoded d = Decode(test::EncodeTokens(tokens), static_cast<std::int32_t>(kPageSize));
  EXPECT_TRUE(d.failed);
  EXPECT_EQ(d.why, DecodeFailure::kPastExpandedSize);
  ASSERT_EQ(d.bytes.size(), kPageSize);
  // Every byte up to the limit is still written before the failure is reported.
  EXPECT_EQ(std::count(d.bytes.begin(), d.bytes.end(), 'a'), static_cast<std::ptrdiff_t>(kPageSize));
}

TEST(DecompressStream, NeedsPagesForTheWholeExpansion) {
  const Bytes stream = test::EncodeLiterals(Bytes(10, 'a'));
  // One output page for kPageSize + 1 bytes is refused, although the stream yields only 10.
  const Decoded d = Decode(stream, static_cast<std::int32_t>(kPageSize) + 1, std::nullopt, 1);
  EXPECT_TRUE(d.failed);
  EXPECT_EQ(d.why, DecodeFailure::kOutputTooSmall);
}

struct TableCase {
  Lengths lengths;
  DecodeFailure result;
};

TEST(BuildDecodeTable, AcceptsExactlyTheCompleteCodes) {
  // Oversubscribed lengths {2, 2, 2, 2, 2} give kErrorInTable, like the incomplete {1, 2, 3}. The
  // last entry is complete, with codes longer than 8 bits that go through the overflow tree.
  const TableCase cases[] = {
      {{1, 2, 3, 3}, DecodeFailure::kNone},
      {{1, 2, 3}, DecodeFailure::kErrorInTable},
      {{2, 2, 2, 2, 2}, DecodeFailure::kErrorInTable},
      {{1, 1, 1, 1}, DecodeFailure::kBadTable},  // the 16-bit sum wraps to 0
      {{0, 0, 0}, DecodeFailure::kBadTable},
      {{1, 17, 17}, DecodeFailure::kBadCodeLengths},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}, DecodeFailure::kNone},
  };
  for (const TableCase& c : cases) {
    // 256 entries, matching the 8 passed as the table width.
    std::array<std::uint16_t, 256> table{};
    OverflowTree tree;
    EXPECT_EQ(BuildDecodeTable(static_cast<int>(c.lengths.size()), c.lengths, 8, table, tree), c.result)
        << ::testing::PrintToString(c.lengths);
  }
}

TEST(BuildDecodeTable, FillsTheTableInCanonicalOrder) {
  const Lengths lengths{3, 1, 3, 2};
  std::array<std::uint16_t, 256> table{};
  OverflowTree tree;
  // Canonical codes sit in the high bits of the 8-bit index, so a code of length n fills 2^(8-n)
  // entries: code 0 covers 0 to 127, 10 covers 128 to 191, 110 covers 192 to 223, and 111 covers
  // 224 to 255.
  ASSERT_EQ(BuildDecodeTable(4, lengths, 8, table, tree), DecodeFailure::kNone);
  // Symbol 1 is code 0, symbol 3 code 10, symbols 0 and 2 codes 110 and 111.
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[127], 1);
  EXPECT_EQ(table[128], 3);
  EXPECT_EQ(table[191], 3);
  EXPECT_EQ(table[192], 0);
  EXPECT_EQ(table[223], 0);
  EXPECT_EQ(table[224], 2);
  EXPECT_EQ(table[255], 2);
}

TEST(PagedStore, AddressesBytesAcrossPages) {
  // Two pages: byte kPageSize - 1 ends the first, and the next index opens page 1 at offset 0.
  PagedStore store(2);
  EXPECT_EQ(store.capacity(), 2 * kPageSize);
  const std::int32_t last_of_first = static_cast<std::int32_t>(kPageSize) - 1;
  WritePagedByte(store, last_of_first, 0x11);
  WritePagedByte(store, last_of_first + 1, 0x22);
  WritePagedByte(store, 0, 0x33);
  EXPECT_EQ(ReadPagedByte(store, last_of_first), 0x11);
  EXPECT_EQ(ReadPagedByte(store, last_of_first + 1), 0x22);
  EXPECT_EQ(store.Page(1)[0], 0x22);
  EXPECT_EQ(ReadPagedByte(store, 0), 0x33);
  // PagesFor rounds up: zero bytes need no page, and one byte more than a page needs two.
  EXPECT_EQ(PagedStore::PagesFor(0), 0u);
  EXPECT_EQ(PagedStore::PagesFor(kPageSize), 1u);
  EXPECT_EQ(PagedStore::PagesFor(kPageSize + 1), 2u);
}

}  // namespace
}  // namespace fenwix
