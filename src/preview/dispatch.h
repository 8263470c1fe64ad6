// Format identification by extension, and the conversion table.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "preview/formatcode.h"
#include "preview/stitchfile.h"
#include "render/threadcolors.h"

namespace fenwix {

struct DesignFormatEntry {
  std::string_view extension;  // without its dot, lower case
  FormatCode code;
};

inline constexpr std::array<DesignFormatEntry, 32> DesignFormatTable{{
    {"10o", FormatCode::k10o}, {"blk", FormatCode::kBlk}, {"bro", FormatCode::kBro},
    {"cnd", FormatCode::kCnd}, {"dat", FormatCode::kDat}, {"dsb", FormatCode::kDsb},
    {"dst", FormatCode::kDst}, {"dsz", FormatCode::kDsz}, {"emd", FormatCode::kEmd},
    {"exp", FormatCode::kExp}, {"exy", FormatCode::kExy}, {"fxy", FormatCode::kFxy},
    {"hus", FormatCode::kHus}, {"jef", FormatCode::kJef}, {"ksm", FormatCode::kKsm},
    {"pcm", FormatCode::kPcm}, {"pcs", FormatCode::kPcs}, {"pec", FormatCode::kPec},
    {"pes", FormatCode::kPes}, {"phc", FormatCode::kPhc}, {"sew", FormatCode::kSew},
    {"shv", FormatCode::kShv}, {"stx", FormatCode::kStx}, {"t01", FormatCode::kT01},
    {"t03", FormatCode::kT03}, {"t04", FormatCode::kT04}, {"t05", FormatCode::kT05},
    {"tap", FormatCode::kTap}, {"uxy", FormatCode::kUxy}, {"vip", FormatCode::kVip},
    {"xxx", FormatCode::kXxx}, {"zip", FormatCode::kZip},
}};

// The extension of a path: from the last dot after the last separator, with
// the dot, ASCII letters lower-cased; empty when there is none.
std::string DesignExtension(const std::filesystem::path& path);

// Sets the flag when the extension is not in the table (code left unchanged).
void IdentifyDesignFormat(const std::filesystem::path& design, FormatCode& code, ErrorFlag& error);

// Produces the stitch file of the design and fills the colour state. The
// output paths are only names: the converters create them, the preview
// builder deletes them.
void ConvertDesign(const std::filesystem::path& design, const std::filesystem::path& primary,
                   const std::filesystem::path& secondary, std::filesystem::path& stitch_path,
                   FormatCode& code, WorkBuffer& work, ColorState& colors, ThreadCodes& codes,
                   ErrorFlag& error);

}  // namespace fenwix
