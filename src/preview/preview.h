// The preview builder: one design file in, a drawn bitmap and its figures out.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/surface.h"
#include "preview/designinfo.h"
#include "preview/formatcode.h"
#include "preview/settings.h"
#include "preview/stitchfile.h"
#include "render/palettes.h"
#include "render/threadcolors.h"

namespace fenwix {

// The 36 default thread colours (red, green, blue).
inline constexpr std::array<Colorref, 36> DefaultPalette = ColorsOf<36>({{
    {0, 0, 255},     {0, 128, 0},     {255, 0, 0},     {128, 0, 128},   {0, 0, 128},     {255, 0, 255},
    {255, 255, 0},   {0, 255, 0},     {128, 0, 0},     {128, 128, 0},   {0, 255, 255},   {0, 0, 0},
    {38, 153, 153},  {192, 0, 0},     {0, 120, 0},     {180, 0, 180},   {216, 176, 2},   {1, 69, 190},
    {208, 104, 0},   {0, 120, 238},   {192, 192, 0},   {192, 128, 128}, {208, 10, 216},  {248, 0, 128},
    {128, 0, 248},   {16, 192, 16},   {128, 128, 128}, {176, 176, 176}, {255, 96, 0},    {192, 0, 0},
    {144, 151, 144}, {255, 151, 255}, {96, 141, 255},  {96, 255, 144},  {255, 200, 47},  {255, 96, 95},
}});

// Slot i holds palette colour ((i - 1) mod 36) + 1.
ThreadColorTable DefaultColorTable();

struct PreviewExtensionEntry {
  std::string_view extension;  // with its dot
  int icon;                    // fallback icon number; 2 marks colour files, not designs
};
inline constexpr int kColorFileIcon = 2;
inline constexpr std::array<PreviewExtensionEntry, 30> PreviewExtensionTable{{
    {".pec", 3},  {".pes", 4},  {".dat", 5},  {".exy", 6},  {".fxy", 7},  {".uxy", 8},
    {".bro", 9},  {".phc", 10}, {".xxx", 11}, {".stx", 12}, {".emd", 31}, {".tap", 13},
    {".jef", 14}, {".sew", 15}, {".exp", 16}, {".ksm", 17}, {".pcs", 18}, {".pcm", 19},
    {".vip", 30}, {".dsb", 20}, {".dst", 21}, {".dsz", 22}, {".10o", 23}, {".shv", 29},
    {".hus", 24}, {".t03", 25}, {".t01", 26}, {".t04", 27}, {".t05", 28}, {".edr", 2},
}};

// The work file names of one preview, inside a folder of its own.
struct PreviewPaths {
  std::filesystem::path secondary;  // "__temp8_.tmp"
  std::filesystem::path primary;    // "__temp9_.tmp"
  std::filesystem::path third;      // "_temp10_.tmp"

  static PreviewPaths In(const std::filesystem::path& folder);
};

struct PreviewParams {
  int image_width = PreviewSettings::kDefaultImageWidth;
  int image_height = PreviewSettings::kDefaultImageHeight;
  bool framed = true;
  double scale_x = 200.0 / PreviewSettings::kDefaultCalibration;
  double scale_y = 200.0 / PreviewSettings::kDefaultCalibration;
  Colorref background = kWhite;
  Colorref default_background = kWhite;
  bool use_color_files = true;

  static PreviewParams From(const PreviewSettings& settings);
};

// What a preview leaves besides the bitmap.
struct PreviewOutput {
  DesignInfo info;
  FormatCode format = FormatCode::kNone;
  ColorSource color_source = ColorSource::kDefault;
  Colorref background = kWhite;
};

// Converts, colours and draws one design. Success leaves the flag 0; only then
// are the bitmap and the figures meaningful. The three work files are deleted
// on every normal return. Exceptions (I/O, memory) pass through.
void BuildDesignPreview(const std::filesystem::path& design, const PreviewPaths& paths,
                        const PreviewParams& params, Surface& bitmap, PreviewOutput& output,
                        ErrorFlag& error);

// The preview of one design as both front ends run it: work files in a new
// folder of the user's temporary folder, removed on every path, and every
// exception turned into a failure.
struct PreviewResult {
  bool ok = false;
  PreviewOutput output;
  std::string failure;  // why, when not ok and an exception said so (for logs of the CLI)
};
PreviewResult PreviewDesign(const std::filesystem::path& design, const PreviewParams& params, Surface& bitmap);

}  // namespace fenwix
