// The preview builder: one design in (a path, or its bytes and name), a drawn
// picture and its figures out. Everything happens in memory: a preview
// creates no file and no folder, and never writes to the design.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "colors/palettes.h"
#include "colors/threadcolors.h"
#include "platform/surface.h"
#include "preview/failure.h"
#include "preview/settings.h"
#include "render/designinfo.h"
#include "render/renderer.h"
#include "stitch/formatcode.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// No real design comes near this; a larger file is refused unread, so a
// preview inside Explorer stays bounded in time and memory.
inline constexpr std::uint64_t kMaxDesignBytes = 64ull << 20;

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

// What a preview leaves besides the picture.
struct PreviewOutput {
  DesignInfo info;
  FormatCode format = FormatCode::kNone;
  ColorSource color_source = ColorSource::kDefault;
  Colorref background = kWhite;
};

struct PreviewResult {
  bool ok = false;
  PreviewOutput output;
  FailureReason reason = FailureReason::kNone;
  // More about the failure when there is more to say: the decompressor's
  // reason, or the text of an exception (which the fuzz targets treat as a
  // fault of the engine).
  std::string failure;
};

// Every picture is drawn on a canvas leased from `scratch`: a caller that
// previews many designs keeps one (a thread of its own each) so that no
// preview allocates or clears its canvas; without one, a preview uses a
// fresh canvas.

// The menu picture of a design file, with the colour files beside it. Every
// exception is turned into a failure.
PreviewResult PreviewDesign(const std::filesystem::path& design, const PreviewParams& params, Surface& bitmap,
                            CanvasScratch* scratch = nullptr);

// The same from the design's bytes. `name` gives the extension when the
// content names no format; it may be empty. No colour files apply.
PreviewResult PreviewDesignBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                                 const PreviewParams& params, Surface& bitmap, CanvasScratch* scratch = nullptr);

// Whether a thumbnail gets the light outline of render/outline.h: file
// managers and Explorer show thumbnails over any theme, dark ones too; a
// picture laid over the design's own background needs none.
enum class ThumbnailEdge : std::uint8_t { kOutlined, kPlain };

// The thumbnail picture (RenderThumbnail, outlined) of a design file, with
// its colour files, or of a design's bytes, without.
PreviewResult PreviewThumbnail(const std::filesystem::path& design, int size, RgbaImage& out,
                               CanvasScratch* scratch = nullptr, ThumbnailEdge edge = ThumbnailEdge::kOutlined);
PreviewResult PreviewThumbnailBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name, int size,
                                    RgbaImage& out, CanvasScratch* scratch = nullptr);
// The thumbnail of the bytes a caller read from the file `design` itself, with
// its colour files, as PreviewThumbnail gives it: for front ends that read
// the file their own way.
PreviewResult PreviewThumbnailFileBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& design,
                                        int size, RgbaImage& out, CanvasScratch* scratch = nullptr);

// Where a thumbnail stands for the file's icon (Explorer's tiles, a file
// manager's thumbnailer), a picture without one sewn pixel (every stitch
// follows a jump) would show an empty tile: such a successful `result`
// becomes the failure kNothingSewn and `image` is emptied. Others are left
// as they are.
void RefuseBlankThumbnail(PreviewResult& result, RgbaImage& image);

// The failure reason and the detail in one short text ("damaged data:
// incomplete code table"); empty on success.
std::string FailureMessage(const PreviewResult& result);

}  // namespace fenwix
