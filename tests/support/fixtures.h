// Helpers for tests: tiny design files built in the test, conversion into a
// stitch file, and reading the records back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/converters.h"
#include "platform/surface.h"
#include "support/tempdir.h"
#include "stitch/memoryfile.h"
#include "preview/preview.h"
#include "stitch/stitchfile.h"

namespace fenwix::test {

using Bytes = std::vector<std::uint8_t>;

// Concatenates byte runs: Cat({header, records}).
Bytes Cat(std::initializer_list<Bytes> parts);
// `count` copies of `value`.
Bytes Repeat(std::uint8_t value, std::size_t count);
// The characters of a text, without terminator.
Bytes Text(std::string_view text);
// Little-endian integers.
Bytes U16le(std::uint16_t value);
Bytes U32le(std::uint32_t value);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// The records after the 126-byte header of a stitch file, and its header.
std::vector<StitchRecord> StitchRecords(std::span<const std::uint8_t> file);
StitchFileHeader StitchHeader(std::span<const std::uint8_t> file);

// Runs the converter on `design` (bytes; `name` only labels failures) and
// returns what it left: the error flag, the records of the finished stitch
// file (empty when there is none), and the thread codes.
struct Conversion {
  ErrorFlag error = 0;
  bool output_exists = false;
  std::vector<StitchRecord> records;
  ThreadCodes codes;
};
Conversion RunConverter(ConverterFn converter, std::uint8_t variant, const std::string& name,
                        const Bytes& design);

// Checks that a converter which accepts `design` does nothing with the error
// flag already set: the flag stays, the thread codes are untouched and the
// output stays empty.
void ExpectRefusesWithFlagSet(ConverterFn converter, std::uint8_t variant, const std::string& name,
                              const Bytes& design);

// A raw stitch file: 126 zero bytes, then the records as given.
Bytes StitchFileBytes(const std::vector<StitchRecord>& records);

// Previews a design held in memory, named `name` (no colour files apply).
struct Preview {
  PreviewResult result;
  Surface bitmap;
};
Preview PreviewBytes(const std::string& name, const Bytes& design, const PreviewParams& params = {});

// The corpus folder from FENWIX_CORPUS, if set and present.
std::optional<std::filesystem::path> CorpusFolder();
// Every file below the corpus folder whose extension (lower-cased, with dot) is one of these.
std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<std::string> extensions);

// Compares a surface pixel for pixel with tests/data/golden/<name>.png. With
// FENWIX_UPDATE_GOLDEN=1 in the environment the file is (re)written instead,
// to be reviewed by eye before it is committed.
void ExpectMatchesGolden(const Surface& surface, const std::string& name);
// The same for an RGBA picture, alpha included.
void ExpectMatchesGoldenRgba(const RgbaImage& image, const std::string& name);

// Tajima record of a move (dx, dy in -121..121) with command bits `command`
// (0x03 stitch, 0x83 jump, 0xC3 colour change, 0xF3 end).
Bytes TajimaRecord(int dx, int dy, std::uint8_t command = 0x03);

}  // namespace fenwix::test
