// Views of a design at any scale, its thread sequence and its sewing order:
// what the large front ends (viewer, preview pane, Details columns) draw and
// count, so none of them draws or counts on its own.
//
// Design units: tenths of a millimetre, X to the right, Y downwards (as in
// the picture), origin at the design's first needle position. A design's
// extent is [MinX, MaxX] x [MinY, MaxY] of its DesignInfo (RenderView's
// figures), at most one metre each way.
//
// Stitches: the records as DesignInfo::StitchCount counts them (stitches,
// jumps, colour changes and the end; a needle-bank prefix is no stitch).
// "The first N stitches" are the first N of them in sewing order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colors/threadcolors.h"
#include "platform/surface.h"
#include "render/designinfo.h"
#include "stitch/stitchfile.h"

namespace fenwix {

// A converted design ready to draw: the stitch work file (header and records)
// and the colour and name of every thread slot, as the menu assigns them.
// Front ends keep it (through LoadedDesign) instead of reading the file again.
struct StitchDesign {
  std::vector<std::uint8_t> stitch_file;
  ThreadColorTable colors{};
  ThreadNameTable names{};
};

// The design's colour blocks in sewing order, the sequence a machine is
// threaded by: a new block starts at each colour change that selects a
// different colour, and every colour that sews is a block of its own, however
// short (the menu's figures alone leave out a short last colour). A colour
// that sews nothing (only jumps, a trim or the end) is no block: its records
// count in the block before. The blocks' stitches add up to the design's
// stitch count. Names come from
// `design.names`. Fills `info` with the menu's figures (its Blocks without
// names, as every picture leaves them). Sets the flag (and returns nothing)
// for what RenderThumbnail refuses: a short file, a span beyond one metre,
// a design without extent.
std::vector<ThreadBlock> ReadThreadSequence(const StitchDesign& design, DesignInfo& info, ErrorFlag& error);

// A colour with straight (not premultiplied) alpha.
struct RgbaColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  friend constexpr bool operator==(const RgbaColor&, const RgbaColor&) = default;
};
inline constexpr RgbaColor kTransparent{0, 0, 0, 0};

// A rectangle of the design in design units (fractions allowed, so a
// viewer can pan by a pixel at any zoom).
struct ViewRegion {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The whole extent of a design, as a region.
ViewRegion WholeDesignRegion(const DesignInfo& info);

inline constexpr int kMaxViewSide = 4096;
// The finest scale a view is drawn at: finer requests show more around the
// region's centre instead.
inline constexpr double kMaxViewPixelsPerMm = 40.0;
// Regions reach no further than this from the origin (100 m), so that no
// coordinate arithmetic can overflow whatever a caller passes.
inline constexpr double kMaxViewCoordinate = 1.0e6;
inline constexpr double kDefaultThreadWidthMm = 0.4;
inline constexpr double kMinThreadWidthMm = 0.05;
inline constexpr double kMaxThreadWidthMm = 10.0;
// Every stitch (the default of ViewRequest::upto).
inline constexpr std::int64_t kAllStitches = INT64_MAX;

// How thread is drawn: flat lines of one colour each, or round thread under
// soft light, with sheen, darker ends and a short shadow on what lies under.
enum class ViewLook : std::uint8_t { kFlat, kRealistic };

struct ViewRequest {
  int width = 0;   // the picture, 1 to kMaxViewSide pixels each way
  int height = 0;
  // Fitted into the picture with its aspect kept and centred; what lies
  // around it in the picture is drawn too.
  ViewRegion region;
  double thread_width_mm = kDefaultThreadWidthMm;  // kMinThreadWidthMm..kMaxThreadWidthMm
  std::int64_t upto = kAllStitches;  // draw the first `upto` stitches (0: nothing)
  RgbaColor background = kTransparent;  // what the thread lies on
  ViewLook look = ViewLook::kFlat;
  // 1-based thread block (as ReadThreadSequence lists them) drawn as sewn,
  // the others faded toward the background; 0: none.
  int only_block = 0;
};

// The share of its opacity a faded block keeps (out of 255): about a quarter.
inline constexpr int kFadedOpacity = 64;

// Draws a view into `image` (width x height, RGBA, straight alpha): the
// background, then the thread over it in sewing order, with the menu
// picture's records and colours.
//
// The scale is the region fitted into the picture (at most
// kMaxViewPixelsPerMm). Where a thread is at most 4/3 pixel wide
// (thread_width_mm x pixels per mm), the thread is drawn as the thumbnail
// draws it, so a view of the whole design at the thumbnail's size equals
// RenderThumbnail's picture pixel for pixel (over a transparent background).
// Above that, every stitch is a line of the thread's real width with round
// ends, antialiased: in one colour (flat), or in the realistic look a round
// thread lit from the viewer, lighter along its middle and darker at its
// edges and ends, casting a short shadow on the thread under it, and a stitch
// in place drawn as a knot. The realistic look's silhouette is the flat one's
// (but for knots); the background takes no shadow. The cost is proportional
// to the records and the picture, never to the design's extent at that scale.
// Wide threads are drawn in bands of rows on up to four threads of its own
// (the calling one among them); the picture is the same however many run.
//
// With `only_block` set, the stitches of every other block are drawn at
// kFadedOpacity of their opacity (their shadows too), in sewing order as
// ever: where the chosen block lies on top and covers a pixel whole, the
// pixel is what the view draws without it.
//
// Refuses (error flag set, image untouched): what ReadThreadSequence
// refuses, sizes outside 1..kMaxViewSide, a region that is empty, not
// finite or beyond kMaxViewCoordinate, a thread width outside its range, a
// negative `upto`, an `only_block` outside 0..the number of blocks. An
// `upto` beyond the stitch count draws every stitch.
void RenderView(const StitchDesign& design, const ViewRequest& request, RgbaImage& image, ErrorFlag& error);

// A pixel rectangle [left, right) x [top, bottom); empty when right <= left.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// The stitch player: one view drawn stitch by stitch in sewing order. It
// keeps its picture, so drawing stitch N + 1 after N costs one stitch.
// After SeekTo(n), image() equals RenderView with upto = n (the same
// request otherwise). It shares the design, which it keeps alive.
class StitchPlayer {
 public:
  // A player of `request`'s view (its `upto` is ignored), at stitch 0: the
  // picture is the background alone. On refusal (as RenderView) the flag is
  // set and the player is empty: position and stitch count 0, no picture,
  // and every call does nothing.
  StitchPlayer(std::shared_ptr<const StitchDesign> design, const ViewRequest& request, ErrorFlag& error);
  ~StitchPlayer();
  StitchPlayer(StitchPlayer&&) noexcept;
  StitchPlayer& operator=(StitchPlayer&&) noexcept;

  bool Valid() const;
  std::int64_t Position() const;     // stitches drawn so far
  std::int64_t StitchCount() const;  // the design's stitch count
  // Draws the next stitch; false (nothing done) at the end.
  bool Step();
  // Goes to stitch n (clamped to 0..StitchCount()): forward it draws the
  // stitches between, backward it redraws from the start.
  void SeekTo(std::int64_t n);
  // The picture: width x height RGBA, straight alpha.
  const RgbaImage& Image() const;
  // The part of the picture changed since the last call (for a window's
  // invalidation); resets it.
  PixelRect TakeChanged();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fenwix
