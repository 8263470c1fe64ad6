/*
 * Picks a design's format and runs its conversion. Identification tries fixed signatures at the
 * start of the bytes, then falls back to the extension lookup in the format table. ConvertDesign
 * follows the table entry's output kind and writes into the caller's ConversionWork. The returned
 * pointer refers into that work, so the work must outlive the result.
 */
#include "preview/dispatch.h"

#include <array>
#include <string_view>

#include "platform/file.h"

namespace fenwix {

namespace {

struct Signature {
  // Compared over its full length, zero bytes included. Entries containing a zero byte state their
  // length, since a string_view built from a plain literal would stop at that byte.
  std::string_view bytes;
  FormatCode code;
};

// Signatures at the start of a file that no other format begins with (both
// .hus headers occur in real files).
constexpr std::array<Signature, 7> kSignatures{{
    {"#PES", FormatCode::kPes},
    {"#PEC0001", FormatCode::kPec},
    {"#PHC0001", FormatCode::kPhc},
    {std::string_view("\x5D\xFC\xC8\x00", 4), FormatCode::kHus},
    {std::string_view("\x5B\xAF\xC8\x00", 4), FormatCode::kHus},
    {std::string_view("\x5D\xFC\x90\x01", 4), FormatCode::kVip},
    {"JEMD", FormatCode::kEmd},
}};

}  // namespace

std::optional<FormatCode> FormatFromContent(std::span<const std::uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    // Input shorter than a signature cannot match it, and the first match in table order wins.
    if (bytes.size() >= signature.bytes.size() &&
        std::string_view(reinterpret_cast<const char*>(bytes.data()), signature.bytes.size()) == signature.bytes) {
      return signature.code;
    }
  }
  return std::nullopt;
}

FormatCode IdentifyDesign(std::span<const std::uint8_t> bytes, const std::filesystem::path& name) {
  // Content outranks the extension, so a file with a signature and a misleading extension still
  // gets the signature's format.
  if (const std::optional<FormatCode> named = FormatFromContent(bytes)) return *named;
  const DesignFormat* format = FindDesignFormat(DesignExtension(name));
  return format != nullptr ? format->code : FormatCode::kNone;
}

const WorkFile* ConvertDesign(std::span<const std::uint8_t> bytes, FormatCode code, ConversionWork& work,
                              ErrorFlag& error) {
  const DesignFormat* format = FindDesignFormat(code);
  if (format == nullptr) error = 1;
  // A flag already set by the caller also stops here, before anything is written.
  if (error != 0) return nullptr;
  DesignFile design(bytes);
  switch (format->output) {
    case ConversionOutput::kConverted:
      format->converter(design, work.primary, format->variant, work.buffer, work.codes, error);
      return error == 0 ? &work.primary : nullptr;
    case ConversionOutput::kDszTwoStep: {
      // The records extracted into primary are read back as a second design and converted into
      // secondary, so both work files are in use.
      ExtractDszRecords(design, work.primary, format->variant, work.buffer, work.codes, error);
      DesignFile records(work.primary.bytes());
      format->converter(records, work.secondary, format->variant, work.buffer, work.codes, error);
      return error == 0 ? &work.secondary : nullptr;
    }
    case ConversionOutput::kDesignItself:
      // A copy: the drawing may append an end record to it.
      WriteBlock(work.primary, bytes, error);
      return error == 0 ? &work.primary : nullptr;
    case ConversionOutput::kNothing:
      break;
  }
  // kNothing, or an output value outside the switch, ends as a failure.
  error = 1;
  return nullptr;
}

}  // namespace fenwix
