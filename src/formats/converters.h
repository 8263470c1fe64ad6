// The converters' entry points, one per format family. Each reads a design
// file and writes its stitches to `output` as a stitch file, or sets the
// error flag (and leaves no output behind). All share one signature so the
// dispatch table is plain data; a converter ignores what its format lacks.
#pragma once

#include <cstdint>
#include <filesystem>

#include "preview/formatcode.h"
#include "preview/stitchfile.h"

namespace fenwix {

using ConverterFn = void (*)(const std::filesystem::path& design, const std::filesystem::path& output,
                             std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes,
                             ErrorFlag& error);

void ConvertTajima(const std::filesystem::path& design, const std::filesystem::path& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBarudan(const std::filesystem::path& design, const std::filesystem::path& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
// The .dsz pre-pass: design file to plain ZSK records in `output`.
void ExtractDszRecords(const std::filesystem::path& design, const std::filesystem::path& output,
                       std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertZsk(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertExp(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertKsm(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertToyota(const std::filesystem::path& design, const std::filesystem::path& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertPcs(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertPcm(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBrother(const std::filesystem::path& design, const std::filesystem::path& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertHusVip(const std::filesystem::path& design, const std::filesystem::path& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBro(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertShv(const std::filesystem::path& design, const std::filesystem::path& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertJanome(const std::filesystem::path& design, const std::filesystem::path& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertCompucon(const std::filesystem::path& design, const std::filesystem::path& output,
                     std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);

}  // namespace fenwix
