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
#include "platform/tempdir.h"
#include "preview/preview.h"
#include "preview/stitchfile.h"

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

// The records after the 126-byte header of a stitch file.
std::vector<StitchRecord> ReadStitchRecords(const std::filesystem::path& path);
StitchFileHeader ReadStitchHeader(const std::filesystem::path& path);

// Writes `design` (bytes) under `name` in a fresh folder, runs the converter
// and returns what it left: the error flag, the records of the finished stitch
// file (empty when none exists), and the thread codes.
struct Conversion {
  ErrorFlag error = 0;
  bool output_exists = false;
  std::vector<StitchRecord> records;
  ThreadCodes codes;
};
Conversion RunConverter(ConverterFn converter, std::uint8_t variant, const std::string& name,
                        const Bytes& design);

// Checks a converter's refusals: a missing design, a folder, and `design`
// (which it must accept: that is checked first) with the error flag already
// set each leave the flag set, the thread codes untouched and no output file
// behind.
void ExpectRefusesMissingDesignAndSetFlag(ConverterFn converter, std::uint8_t variant,
                                          const std::string& name, const Bytes& design);

// Writes a raw stitch file: 126 zero bytes, then the records as given.
void WriteStitchFile(const std::filesystem::path& path, const std::vector<StitchRecord>& records);

// Previews a design held in memory (written to a temporary file named `name`).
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

// Tajima record of a move (dx, dy in -121..121) with command bits `command`
// (0x03 stitch, 0x83 jump, 0xC3 colour change, 0xF3 end).
Bytes TajimaRecord(int dx, int dy, std::uint8_t command = 0x03);

}  // namespace fenwix::test
