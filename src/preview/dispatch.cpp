#include "preview/dispatch.h"

#include <algorithm>

#include "formats/converters.h"

namespace fenwix {

namespace {

enum class Output { kPrimary, kDszTwoStep, kDesignItself, kNothing };

struct Conversion {
  FormatCode code;
  ConverterFn converter;
  std::uint8_t variant;
  Output output;
};

constexpr std::array<Conversion, 32> kConversionTable{{
    {FormatCode::kDst, ConvertTajima, 0, Output::kPrimary},
    {FormatCode::kDsb, ConvertBarudan, 1, Output::kPrimary},
    {FormatCode::kDsz, ConvertZsk, 3, Output::kDszTwoStep},
    {FormatCode::kExp, ConvertExp, 18, Output::kPrimary},
    {FormatCode::kKsm, ConvertKsm, 0, Output::kPrimary},
    {FormatCode::k10o, ConvertToyota, 0, Output::kPrimary},
    {FormatCode::kCnd, nullptr, 0, Output::kDesignItself},
    {FormatCode::kPes, ConvertBrother, 12, Output::kPrimary},
    {FormatCode::kPec, ConvertBrother, 13, Output::kPrimary},
    {FormatCode::kPcs, ConvertPcs, 0, Output::kPrimary},
    {FormatCode::kPcm, ConvertPcm, 0, Output::kPrimary},
    {FormatCode::kSew, ConvertJanome, 14, Output::kPrimary},
    {FormatCode::kTap, ConvertTajima, 2, Output::kPrimary},
    {FormatCode::kUxy, ConvertBarudan, 6, Output::kPrimary},
    {FormatCode::kExy, ConvertTajima, 4, Output::kPrimary},
    {FormatCode::kFxy, ConvertZsk, 5, Output::kPrimary},
    {FormatCode::kDat, ConvertBarudan, 7, Output::kPrimary},
    {FormatCode::kT01, ConvertTajima, 8, Output::kPrimary},
    {FormatCode::kT03, ConvertBarudan, 9, Output::kPrimary},
    {FormatCode::kT04, ConvertZsk, 10, Output::kPrimary},
    {FormatCode::kT05, ConvertZsk, 11, Output::kPrimary},
    {FormatCode::kBlk, nullptr, 0, Output::kNothing},
    {FormatCode::kXxx, ConvertCompucon, 0, Output::kPrimary},
    {FormatCode::kHus, ConvertHusVip, 19, Output::kPrimary},
    {FormatCode::kZip, nullptr, 0, Output::kDesignItself},
    {FormatCode::kBro, ConvertBro, 0, Output::kPrimary},
    {FormatCode::kShv, ConvertShv, 0, Output::kPrimary},
    {FormatCode::kJef, ConvertJanome, 15, Output::kPrimary},
    {FormatCode::kPhc, ConvertBrother, 16, Output::kPrimary},
    {FormatCode::kStx, ConvertExp, 17, Output::kPrimary},
    {FormatCode::kVip, ConvertHusVip, 20, Output::kPrimary},
    {FormatCode::kEmd, ConvertJanome, 21, Output::kPrimary},
}};

}  // namespace

std::string DesignExtension(const std::filesystem::path& path) {
  using Char = std::filesystem::path::value_type;
  const std::basic_string<Char>& text = path.native();
  const std::size_t name_start = FileNameStart(text);
  const std::size_t dot = text.rfind(Char('.'));
  if (dot == std::string::npos || dot < name_start) return {};
  std::string extension;
  extension.reserve(text.size() - dot);
  for (std::size_t i = dot; i < text.size(); ++i) {
    Char c = text[i];
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - 'A' + 'a');
    // A wide character outside ASCII can match no table entry; truncating it
    // to a byte could make it look like one.
    if constexpr (sizeof(Char) > 1) {
      if (static_cast<std::uint32_t>(c) > 0x7F) c = Char(0x7F);
    }
    extension += static_cast<char>(c);
  }
  return extension;
}

void IdentifyDesignFormat(const std::filesystem::path& design, FormatCode& code, ErrorFlag& error) {
  if (error != 0) return;
  const std::string extension = DesignExtension(design);
  for (const DesignFormatEntry& entry : DesignFormatTable) {
    if (extension.size() == entry.extension.size() + 1 && extension[0] == '.' &&
        std::string_view(extension).substr(1) == entry.extension) {
      code = entry.code;
      return;
    }
  }
  error = 1;
}

void ConvertDesign(const std::filesystem::path& design, const std::filesystem::path& primary,
                   const std::filesystem::path& secondary, std::filesystem::path& stitch_path,
                   FormatCode& code, WorkBuffer& work, ColorState& colors, ThreadCodes& codes,
                   ErrorFlag& error) {
  IdentifyDesignFormat(design, code, error);
  if (error != 0) return;
  stitch_path = primary;
  const auto* conversion = std::find_if(kConversionTable.begin(), kConversionTable.end(),
                                        [&](const Conversion& c) { return c.code == code; });
  if (conversion == kConversionTable.end()) {
    error = 1;
    return;
  }
  switch (conversion->output) {
    case Output::kPrimary:
      conversion->converter(design, primary, conversion->variant, work, codes, error);
      break;
    case Output::kDszTwoStep:
      ExtractDszRecords(design, primary, conversion->variant, work, codes, error);
      conversion->converter(primary, secondary, conversion->variant, work, codes, error);
      stitch_path = secondary;
      break;
    case Output::kDesignItself:
      stitch_path = design;
      break;
    case Output::kNothing:
      break;
  }
  if (error == 0) AssignThreadColors(design, code, colors, work, codes, error);
}

}  // namespace fenwix
