// The one table of design formats: each extension's format code, the
// converter that reads it and how, and its icon. Everything that asks "what
// is this file" (identification, dispatch, icons, what may be previewed)
// reads this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/converters.h"
#include "stitch/formatcode.h"

namespace fenwix {

// What a conversion leaves as the stitch file.
enum class ConversionOutput : std::uint8_t {
  kConverted,     // the converter's output
  kDszTwoStep,    // bare records first, then the converter over them
  kDesignItself,  // the design is already a stitch file
  kNothing,       // no stitch file: the format is known but never drawn
};

struct DesignFormat {
  std::string_view extension;  // without its dot, lower case
  FormatCode code;
  ConverterFn converter;
  std::uint8_t variant;        // the converter's own variant number, one of its named constants
  ConversionOutput output;
  int icon;                    // its format icon, 0 when it is not previewed
  std::string_view name;       // what people call it

  constexpr bool Previewable() const { return icon != 0; }
};

inline constexpr std::array<DesignFormat, 32> DesignFormatTable{{
    {"10o", FormatCode::k10o, ConvertToyota, 0, ConversionOutput::kConverted, 23, "Toyota 10o"},
    {"blk", FormatCode::kBlk, nullptr, 0, ConversionOutput::kNothing, 0, "block list"},
    {"bro", FormatCode::kBro, ConvertBro, 0, ConversionOutput::kConverted, 9, "Bits & Volts BRO"},
    {"cnd", FormatCode::kCnd, nullptr, 0, ConversionOutput::kDesignItself, 0, "stitch file"},
    {"dat", FormatCode::kDat, ConvertBarudan, variant::kDat, ConversionOutput::kConverted, 5, "Barudan DAT"},
    {"dsb", FormatCode::kDsb, ConvertBarudan, variant::kDsb, ConversionOutput::kConverted, 20, "Barudan DSB"},
    {"dst", FormatCode::kDst, ConvertTajima, variant::kDst, ConversionOutput::kConverted, 21, "Tajima DST"},
    {"dsz", FormatCode::kDsz, ConvertZsk, variant::kDsz, ConversionOutput::kDszTwoStep, 22, "ZSK DSZ"},
    {"emd", FormatCode::kEmd, ConvertJanome, variant::kEmd, ConversionOutput::kConverted, 31, "Elna EMD"},
    {"exp", FormatCode::kExp, ConvertExp, variant::kExp, ConversionOutput::kConverted, 16, "Melco EXP"},
    {"exy", FormatCode::kExy, ConvertTajima, variant::kExy, ConversionOutput::kConverted, 6, "Tajima EXY"},
    {"fxy", FormatCode::kFxy, ConvertZsk, variant::kFxy, ConversionOutput::kConverted, 7, "ZSK FXY"},
    {"hus", FormatCode::kHus, ConvertHusVip, variant::kHus, ConversionOutput::kConverted, 24, "Husqvarna HUS"},
    {"jef", FormatCode::kJef, ConvertJanome, variant::kJef, ConversionOutput::kConverted, 14, "Janome JEF"},
    {"ksm", FormatCode::kKsm, ConvertKsm, 0, ConversionOutput::kConverted, 17, "Pfaff KSM"},
    {"pcm", FormatCode::kPcm, ConvertPcm, 0, ConversionOutput::kConverted, 19, "Pfaff PCM"},
    {"pcs", FormatCode::kPcs, ConvertPcs, 0, ConversionOutput::kConverted, 18, "Pfaff PCS"},
    {"pec", FormatCode::kPec, ConvertBrother, variant::kPec, ConversionOutput::kConverted, 3, "Brother PEC"},
    {"pes", FormatCode::kPes, ConvertBrother, variant::kPes, ConversionOutput::kConverted, 4, "Brother PES"},
    {"phc", FormatCode::kPhc, ConvertBrother, variant::kPhc, ConversionOutput::kConverted, 10, "Brother PHC"},
    {"sew", FormatCode::kSew, ConvertJanome, variant::kSew, ConversionOutput::kConverted, 15, "Janome SEW"},
    {"shv", FormatCode::kShv, ConvertShv, 0, ConversionOutput::kConverted, 29, "Viking SHV"},
    {"stx", FormatCode::kStx, ConvertExp, variant::kStx, ConversionOutput::kConverted, 12, "Data-Stitch STX"},
    {"t01", FormatCode::kT01, ConvertTajima, variant::kT01, ConversionOutput::kConverted, 26, "Tajima T01"},
    {"t03", FormatCode::kT03, ConvertBarudan, variant::kT03, ConversionOutput::kConverted, 25, "Barudan T03"},
    {"t04", FormatCode::kT04, ConvertZsk, variant::kT04, ConversionOutput::kConverted, 27, "ZSK T04"},
    {"t05", FormatCode::kT05, ConvertZsk, variant::kT05, ConversionOutput::kConverted, 28, "ZSK T05"},
    {"tap", FormatCode::kTap, ConvertTajima, variant::kTap, ConversionOutput::kConverted, 13, "Tajima TAP"},
    {"uxy", FormatCode::kUxy, ConvertBarudan, variant::kUxy, ConversionOutput::kConverted, 8, "Barudan UXY"},
    {"vip", FormatCode::kVip, ConvertHusVip, variant::kVip, ConversionOutput::kConverted, 30, "Pfaff VIP"},
    {"xxx", FormatCode::kXxx, ConvertCompucon, 0, ConversionOutput::kConverted, 11, "Compucon XXX"},
    {"zip", FormatCode::kZip, nullptr, 0, ConversionOutput::kDesignItself, 0, "stitch file"},
}};

// The icon of colour files beside a design (".edr"), which are no designs.
inline constexpr int kColorFileIcon = 2;

// The row of an extension as DesignExtension gives it (with its dot, lower case).
constexpr const DesignFormat* FindDesignFormat(std::string_view dotted_extension) {
  if (dotted_extension.size() < 2 || dotted_extension[0] != '.') return nullptr;
  for (const DesignFormat& format : DesignFormatTable) {
    if (format.extension == dotted_extension.substr(1)) return &format;
  }
  return nullptr;
}

constexpr const DesignFormat* FindDesignFormat(FormatCode code) {
  for (const DesignFormat& format : DesignFormatTable) {
    if (format.code == code) return &format;
  }
  return nullptr;
}

}  // namespace fenwix
