#include "preview/preview.h"

#include <exception>
#include <new>

#include "platform/tempdir.h"
#include "preview/dispatch.h"
#include "render/renderer.h"

namespace fenwix {

ThreadColorTable DefaultColorTable() {
  ThreadColorTable table{};
  for (int slot = 1; slot <= kThreadSlots; ++slot) {
    table[static_cast<std::size_t>(slot - 1)] = DefaultPalette[static_cast<std::size_t>((slot - 1) % DefaultPalette.size())];
  }
  return table;
}

PreviewPaths PreviewPaths::In(const std::filesystem::path& folder) {
  return PreviewPaths{folder / "__temp8_.tmp", folder / "__temp9_.tmp", folder / "_temp10_.tmp"};
}

PreviewParams PreviewParams::From(const PreviewSettings& settings) {
  PreviewParams params;
  params.image_width = settings.image_width;
  params.image_height = settings.image_height;
  params.scale_x = settings.ScaleX();
  params.scale_y = settings.ScaleY();
  return params;
}

namespace {

bool IsPreviewable(const std::filesystem::path& design) {
  const std::string extension = DesignExtension(design);
  for (const PreviewExtensionEntry& entry : PreviewExtensionTable) {
    if (entry.icon != kColorFileIcon && entry.extension == extension) return true;
  }
  return false;
}

}  // namespace

void BuildDesignPreview(const std::filesystem::path& design, const PreviewPaths& paths,
                        const PreviewParams& params, Surface& bitmap, PreviewOutput& output,
                        ErrorFlag& error) {
  WorkBuffer work;
  ColorState colors = ColorState::StartingWith(DefaultColorTable());
  colors.background = params.background;
  colors.default_background = params.default_background;
  colors.use_color_files = params.use_color_files;
  ThreadCodes codes;
  std::filesystem::path stitch_path;

  ConvertDesign(design, paths.primary, paths.secondary, stitch_path, output.format, work, colors, codes, error);
  if (error == 0 && !IsPreviewable(design)) error = 1;
  if (error == 0) {
    const RenderRequest request{params.image_width, params.image_height, params.framed, params.scale_x,
                                params.scale_y};
    RenderDesign(stitch_path, colors.colors, colors.background, work, request, bitmap, output.info, error);
  }
  output.color_source = colors.source;
  output.background = colors.background;
  DeleteWorkFile(paths.secondary);
  DeleteWorkFile(paths.primary);
  DeleteWorkFile(paths.third);
}

PreviewResult PreviewDesign(const std::filesystem::path& design, const PreviewParams& params, Surface& bitmap) {
  PreviewResult result;
  try {
    const TempDir folder;
    ErrorFlag error = 0;
    BuildDesignPreview(design, PreviewPaths::In(folder.path()), params, bitmap, result.output, error);
    result.ok = error == 0;
  } catch (const std::exception& e) {
    result.ok = false;
    result.failure = e.what();
  }
  return result;
}

}  // namespace fenwix
