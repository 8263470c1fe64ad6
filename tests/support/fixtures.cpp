/*
 * Implements the test fixtures: byte builders, host file input and output, readers of raw stitch
 * files, in-memory converter runs, golden-image checks and a Tajima record encoder.
 * StitchFileBytes lays out a header of kStitchHeaderSize zeros followed by three-byte records, and
 * StitchRecords and StitchHeader read output back in that same layout. RunConverter and
 * ExpectRefusesWithFlagSet give each converter call a fresh DesignFile, WorkFile and WorkBuffer,
 * so nothing carries over between calls. The golden checks read FENWIX_UPDATE_GOLDEN on each call
 * and either rewrite the PNG or compare against it.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/png.h"
#include "platform/file.h"

namespace fenwix::test {

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes U16le(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes U32le(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked once, after the write. Failing to open or to write throws
  // runtime_error naming the path.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no characters, so the result is empty rather than an
  // exception.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<StitchRecord> StitchRecords(std::span<const std::uint8_t> file) {
  std::vector<StitchRecord> records;
  // `i + 2 < size` reads only whole records. One or two trailing bytes are ignored, and a file no
  // longer than the header yields none.
  for (std::size_t i = kStitchHeaderSize; i + 2 < file.size(); i += kRecordSize) {
    records.push_back(StitchRecord{file[i], file[i + 1], file[i + 2]});
  }
  return records;
}

StitchFileHeader StitchHeader(std::span<const std::uint8_t> file) {
  // A file too short for the filled part of the header yields a default header.
  if (file.size() < StitchFileHeader::kFilledSize) return {};
  return StitchFileHeader::Decode(file.first<StitchFileHeader::kFilledSize>());
}

Conversion RunConverter(ConverterFn converter, std::uint8_t variant, const std::string& /*name*/,
                        const Bytes& design) {
  DesignFile input(design);
  WorkFile output = NewWorkFile();
  WorkBuffer work;
  Conversion result;
  converter(input, output, variant, work, result.codes, result.error);
  result.output_exists = !output.Empty();
  // Records are read only when the converter left output, so a refused design gives an empty list.
  if (result.output_exists) result.records = StitchRecords(output.bytes());
  return result;
}

void ExpectRefusesWithFlagSet(ConverterFn converter, std::uint8_t variant, const std::string& name,
                              const Bytes& design) {
  // First run with the flag clear, to confirm the design is accepted. Otherwise the refusal below
  // would prove nothing.
  ASSERT_EQ(RunConverter(converter, variant, name, design).error, 0)
      << name << ": the design given must be one the converter accepts";
  DesignFile input(design);
  WorkFile output = NewWorkFile();
  WorkBuffer work;
  ErrorFlag error = 1;
  // The value 42 marks the codes, so any write to them by the converter shows up in the
  // comparison.
  ThreadCodes untouched{42};
  converter(input, output, variant, work, untouched, error);
  EXPECT_EQ(error, 1) << name;
  EXPECT_TRUE(output.Empty()) << name;
  EXPECT_EQ(untouched, ThreadCodes{42}) << name;
}

Bytes StitchFileBytes(const std::vector<StitchRecord>& records) {
  Bytes bytes(kStitchHeaderSize, 0);
  for (const StitchRecord& r : records) {
    bytes.push_back(r.flags);
    bytes.push_back(r.byte1);
    bytes.push_back(r.byte2);
  }
  return bytes;
}

Preview PreviewBytes(const std::string& name, const Bytes& design, const PreviewParams& params) {
  Preview preview;
  preview.result = PreviewDesignBytes(design, name, params, preview.bitmap);
  return preview;
}

std::optional<std::filesystem::path> CorpusFolder() {
  const char* corpus = std::getenv("FENWIX_CORPUS");
  // An unset or empty variable, or a path that is not a directory, means there is no corpus.
  if (corpus == nullptr || *corpus == '\0') return std::nullopt;
  if (!std::filesystem::is_directory(corpus)) return std::nullopt;
  return std::filesystem::path(corpus);
}

std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<std::string> extensions) {
  std::vector<std::filesystem::path> files;
  const std::optional<std::filesystem::path> folder = CorpusFolder();
  if (!folder) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = DesignExtension(entry.path());
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
      files.push_back(entry.path());
    }
  }
  // Sorting gives a fixed test order, since the directory walk's order is unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

void ExpectMatchesGolden(const Surface& surface, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(FENWIX_TEST_DATA) / "golden" / (name + ".png");
  const char* update = std::getenv("FENWIX_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file, and the return skips the comparison.
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    WritePng(surface, golden);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << "no golden image " << golden;
  const Surface expected = ReadPng(golden);
  ASSERT_EQ(surface.Width(), expected.Width()) << name;
  ASSERT_EQ(surface.Height(), expected.Height()) << name;
  int differing = 0;
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      if (surface.PixelAt(x, y) != expected.PixelAt(x, y)) {
        // Every differing pixel is counted, but only the first 5 are reported one by one.
        if (++differing <= 5) {
          ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex
                        << surface.PixelAt(x, y) << ", expected " << expected.PixelAt(x, y);
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << name << ": pixels differing from the golden image";
}

void ExpectMatchesGoldenRgba(const RgbaImage& image, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(FENWIX_TEST_DATA) / "golden" / (name + ".png");
  const char* update = std::getenv("FENWIX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    WriteRgbaPng(golden, image);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << "no golden image " << golden;
  const RgbaImage expected = ReadRgbaPng(golden);
  ASSERT_EQ(image.width, expected.width) << name;
  ASSERT_EQ(image.height, expected.height) << name;
  std::size_t differing = 0;
  // Each differing byte counts, alpha included, with no report per pixel.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) differing += image.pixels[i] != expected.pixels[i];
  EXPECT_EQ(differing, 0u) << name << ": bytes differing from the golden image";
}

Bytes TajimaRecord(int dx, int dy, std::uint8_t command) {
  // Balanced ternary digits for powers 1, 3, 9, 27, 81, as the format lays them out.
  auto digits = [](int v) {
    std::array<int, 5> d{};
    for (int& digit : d) {
      // `((v % 3) + 3) % 3` keeps the remainder in 0..2 for negative v, and a remainder of 2
      // becomes digit -1 with a carry. For example, 5 gives -1 (v becomes 2), then -1 (v becomes
      // 1), then 1, so -1 - 3 + 9 = 5.
      int r = ((v % 3) + 3) % 3;
      digit = r == 2 ? -1 : r;
      v = (v - digit) / 3;
    }
    return d;
  };
  const std::array<int, 5> x = digits(dx);
  const std::array<int, 5> y = digits(dy);
  // b2 starts as the command bits, so the digits for 81 are added alongside them.
  std::uint8_t b0 = 0, b1 = 0, b2 = command;
  // A positive digit sets plus_bit, a negative one sets minus_bit, and 0 sets neither.
  auto set = [](std::uint8_t& byte, int digit, int plus_bit, int minus_bit) {
    if (digit > 0) byte |= static_cast<std::uint8_t>(1 << plus_bit);
    if (digit < 0) byte |= static_cast<std::uint8_t>(1 << minus_bit);
  };
  set(b0, x[0], 0, 1);
  set(b1, x[1], 0, 1);
  set(b0, x[2], 2, 3);
  set(b1, x[3], 2, 3);
  set(b2, x[4], 2, 3);
  set(b0, y[0], 7, 6);
  set(b1, y[1], 7, 6);
  set(b0, y[2], 5, 4);
  set(b1, y[3], 5, 4);
  set(b2, y[4], 5, 4);
  return {b0, b1, b2};
}

}  // namespace fenwix::test
