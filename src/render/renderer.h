// Draws a finished stitch file into the framed preview picture and counts the
// figures the menu prints beside it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/surface.h"
#include "render/canvasscratch.h"
#include "render/designinfo.h"
#include "stitch/stitchfile.h"
#include "colors/threadcolors.h"

namespace fenwix {

// The largest canvas the renderer draws on, as three times its pixels (about
// 22 million pixels): a one-metre design at the default calibration fits;
// finer calibrations are drawn at this size instead of allocating gigabytes
// inside the host process.
inline constexpr double kMaxCanvasArea = 64.0 * 1024 * 1024;

// The largest preview picture (before its frame): 1024 x 1024 or the like.
// The settings file does not bound it, and the reduction keeps about 34 bytes
// a picture pixel, so a typing slip there must not cost the host gigabytes.
inline constexpr std::uint64_t kMaxPreviewPixels = 1024 * 1024;
inline constexpr int kMaxPreviewSide = 4096;

struct RenderRequest {
  int out_width = 200;
  int out_height = 100;
  bool framed = true;
  double scale_x = 200.0 / 60.0;  // pixels per millimetre
  double scale_y = 200.0 / 60.0;
};

// Draws the stitch file (its header and records, in memory) with two passes
// over its records: one measures, one draws on the canvas leased from
// `scratch`. A calibration that would need a canvas above kMaxCanvasArea is
// drawn on the largest canvas instead.
// Refuses (error flag) a file shorter than its header, spans beyond one
// metre, non-positive sizes or scales and a picture above kMaxPreviewPixels;
// the bitmap is then left as it was.
void RenderDesign(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors,
                  Colorref background, const RenderRequest& request, Surface& bitmap, DesignInfo& info,
                  ErrorFlag& error, CanvasScratch& scratch);

// The thumbnail picture: sizes from 1 to kMaxThumbnailRequest may be drawn
// (Explorer may ask for less than kMinThumbnailSize, the smallest the command
// lines offer); the picture is drawn at most kMaxThumbnailSide on its longer
// side.
inline constexpr int kMinThumbnailSize = 8;
inline constexpr int kMaxThumbnailRequest = 2560;
inline constexpr int kMaxThumbnailSide = 1024;
// The canvas a thumbnail is drawn on before its reduction, on its longer side.
inline constexpr int kMaxThumbnailCanvasSide = 2048;
// Millimetres per 200 pixels at which thread lines are drawn, as in the menu.
inline constexpr double kThumbnailCalibration = 60.0;

// Draws the stitch file with the menu picture's rules (the same records,
// colours and lines) so that its longer side spans min(size, 1024) pixels,
// aspect kept, no frame: transparent where nothing is sewn, alpha the share
// of a pixel that is sewn. Refuses (error flag, image untouched) what
// RenderDesign refuses and sizes outside the limits.
void RenderThumbnail(std::span<const std::uint8_t> stitch_file, const ThreadColorTable& colors, int size,
                     RgbaImage& image, DesignInfo& info, ErrorFlag& error, CanvasScratch& scratch);

// Sharpens a 24-bit image in place: each channel becomes
// round((22 * centre - 3 * (up + down + left + right)) / 10), clamped to 0..255;
// a missing neighbour at the border counts as the centre itself.
void SharpenPixels(std::span<std::uint8_t> pixels, int width, int height);

// The same for the pixels [from, to) of one row (24-bit, `width` pixels):
// `up` and `down` are the rows above and below (the row itself at the
// border). Writes to `out`, the sharpened row's pixel `from` first.
void SharpenSpan(const std::uint8_t* up, const std::uint8_t* row, const std::uint8_t* down, int width, int from,
                 int to, std::uint8_t* out);

// Sizes the bitmap and copies the rows in, inside a sunken one-pixel frame
// (grey top and left, white bottom and right) when `framed`.
void CopyPixelsToBitmap(std::span<const std::uint8_t> pixels, Surface& bitmap, int width, int height,
                        bool framed);

}  // namespace fenwix
