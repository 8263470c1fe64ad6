// The converters' entry points, one per format family. Each reads a design's
// bytes and writes its stitches to `output` as a stitch file, or sets the
// error flag (and leaves the output empty). All share one signature so the
// dispatch table is plain data; a converter ignores what its format lacks.
#pragma once

#include <cstdint>

#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// The variant a converter is run with: which of its formats it reads. One
// set of names for the table and every converter, so they cannot disagree.
namespace variant {
inline constexpr std::uint8_t kDst = 0;
inline constexpr std::uint8_t kDsb = 1;
inline constexpr std::uint8_t kTap = 2;
inline constexpr std::uint8_t kDsz = 3;
inline constexpr std::uint8_t kExy = 4;
inline constexpr std::uint8_t kFxy = 5;
inline constexpr std::uint8_t kUxy = 6;
inline constexpr std::uint8_t kDat = 7;
inline constexpr std::uint8_t kT01 = 8;
inline constexpr std::uint8_t kT03 = 9;
inline constexpr std::uint8_t kT04 = 10;
inline constexpr std::uint8_t kT05 = 11;
inline constexpr std::uint8_t kPes = 12;
inline constexpr std::uint8_t kPec = 13;
inline constexpr std::uint8_t kSew = 14;
inline constexpr std::uint8_t kJef = 15;
inline constexpr std::uint8_t kPhc = 16;
inline constexpr std::uint8_t kStx = 17;
inline constexpr std::uint8_t kExp = 18;
inline constexpr std::uint8_t kHus = 19;
inline constexpr std::uint8_t kVip = 20;
inline constexpr std::uint8_t kEmd = 21;
}  // namespace variant

using ConverterFn = void (*)(DesignFile& design, WorkFile& output,
                             std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes,
                             ErrorFlag& error);

void ConvertTajima(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBarudan(DesignFile& design, WorkFile& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
// The .dsz pre-pass: design file to plain ZSK records in `output`.
void ExtractDszRecords(DesignFile& design, WorkFile& output,
                       std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertZsk(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertExp(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertKsm(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertToyota(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertPcs(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertPcm(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBrother(DesignFile& design, WorkFile& output,
                    std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertHusVip(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertBro(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertShv(DesignFile& design, WorkFile& output,
                std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertJanome(DesignFile& design, WorkFile& output,
                   std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);
void ConvertCompucon(DesignFile& design, WorkFile& output,
                     std::uint8_t variant, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error);

}  // namespace fenwix
