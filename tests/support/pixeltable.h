// Tables of pictures pinned by a hash of their decoded pixels, one line a
// picture: "<value>\t<relative path>\t<picture>", the value "<W>x<H>:<hash>"
// or "failed:<reason>". Kept in tests/data; no design file is kept.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fenwix::test {

// FNV-1a over a picture's size and its decoded bytes.
class PixelHash {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      hash_ ^= b;
      hash_ *= kPrime;
    }
  }
  void Add(std::uint32_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Add(bytes);
  }
  std::string Text() const {
    std::ostringstream out;
    out << std::hex << hash_;
    return out.str();
  }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// "<relative path>\t<picture>" -> "<size>:<hash>" or "failed:<reason>".
using PixelTable = std::map<std::string, std::string>;

inline PixelTable ReadPixelTable(const std::filesystem::path& file) {
  PixelTable table;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    table[line.substr(tab + 1)] = line.substr(0, tab);
  }
  return table;
}

// False when the file could not be written.
inline bool WritePixelTable(const std::filesystem::path& file, const PixelTable& table) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& [key, value] : table) out << value << '\t' << key << '\n';
  return out.good();
}

// Compares what was drawn with the pinned table, or rewrites the table when
// FENWIX_UPDATE_PIXEL_TABLE=1 (to review with git diff). `what` names the
// pictures in the failure messages.
inline void ExpectPixelTable(const std::filesystem::path& file, const PixelTable& drawn, const char* what) {
  const char* update = std::getenv("FENWIX_UPDATE_PIXEL_TABLE");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WritePixelTable(file, drawn)) << file;
    return;
  }
  const PixelTable pinned = ReadPixelTable(file);
  ASSERT_FALSE(pinned.empty()) << "no table " << file;
  int differing = 0;
  for (const auto& [key, value] : drawn) {
    const auto it = pinned.find(key);
    const std::string expected = it == pinned.end() ? "(not in the table)" : it->second;
    if (value != expected && ++differing <= 20) {
      ADD_FAILURE() << key << ": drew " << value << ", the table has " << expected;
    }
  }
  int missing = 0;
  for (const auto& [key, value] : pinned) missing += drawn.count(key) == 0 ? 1 : 0;
  EXPECT_EQ(differing, 0) << what << " differing from the table";
  EXPECT_EQ(missing, 0) << "table entries whose design is not in the corpus";
}

}  // namespace fenwix::test
