// Which part of a design a window shows and how large: zoom about a point,
// fit, real size, panning and the scroll bars' figures. Plain arithmetic in
// design units (tenths of a millimetre, Y downwards), tested everywhere.
#pragma once

#include <algorithm>
#include <vector>

#include "render/view.h"

namespace fenwix::viewer {

inline constexpr double kUnitsPerMm = 10.0;
inline constexpr double kMmPerInch = 25.4;
// One wheel notch or Ctrl +/-: a factor of about 1.25.
inline constexpr double kZoomStep = 1.25;
// The smallest zoom shows the whole design in a 16-pixel square.
inline constexpr double kSmallestDesignSide = 16.0;

// The largest window side followed (an 8K screen twice over); the engine
// draws at most kMaxViewSide a side in one call, so larger windows are drawn
// in tiles.
inline constexpr int kMaxWindowSide = 16384;

// A part of the window drawn in one call, and the part of the design it shows.
struct ViewTile {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  ViewRegion region;
};

// Scroll bar figures in pixels of the zoomed design, as SetScrollInfo takes them.
struct ScrollRange {
  int maximum = 0;  // the design's zoomed side, at least the page
  int page = 0;     // the window's side
  int position = 0; // where the window's edge is
};

// Pixels (at 96 dots per inch) that Fit leaves free around the design in
// both viewers, so that its edge never touches the window's.
inline constexpr int kFitMargin = 8;

class Viewport {
 public:
  // A new design or a new window size. Fits the design when it was fitted
  // (and at first); otherwise keeps the scale and the centre.
  void SetDesign(const ViewRegion& extent);
  void SetWindow(int width, int height);
  // Fit leaves this many pixels (0 to a quarter of the window's smaller
  // side) free around the design, so that its edges do not touch the frame.
  void SetMargin(int pixels) { margin_ = std::max(pixels, 0); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Fitted() const { return fitted_; }
  // Pixels per design unit.
  double Scale() const { return fitted_ ? FitScale() : scale_; }
  double PixelsPerMm() const { return Scale() * kUnitsPerMm; }

  // The region to ask RenderView for: the whole extent and the margin
  // around it when fitted (the engine then fits and centres it), otherwise the window's rectangle
  // around the centre at the scale, of the window's own aspect.
  ViewRegion Region() const;
  // The window in tiles of at most kMaxViewSide a side that make it up
  // exactly: one tile (Region()) when the window is within that; otherwise
  // tiles of (nearly) equal size, each showing its own part of the design at
  // the window's scale and centre.
  std::vector<ViewTile> Tiles() const;

  void Fit() { fitted_ = true; }
  // 1 mm on screen is 1 mm: the monitor's pixels per inch.
  void RealSize(double pixels_per_inch);
  // Multiplies the scale, keeping the design point under the pixel (x, y).
  void ZoomAbout(double factor, double x, double y);
  void ZoomAtCentre(double factor) { ZoomAbout(factor, width_ / 2.0, height_ / 2.0); }
  // Moves the view by pixels (positive: the design moves left / up).
  void PanBy(double dx, double dy);

  ScrollRange Horizontal() const;
  ScrollRange Vertical() const;
  // Scroll bar positions in pixels, as Horizontal and Vertical give them.
  void ScrollTo(int horizontal, int vertical);

  // The design point shown at window pixel (x, y).
  double DesignX(double x) const { return CentreX() + (x - width_ / 2.0) / Scale(); }
  double DesignY(double y) const { return CentreY() + (y - height_ / 2.0) / Scale(); }

 private:
  double FitScale() const;
  double MinScale() const;
  double MaxScale() const;
  double CentreX() const { return fitted_ ? (extent_.left + extent_.right) / 2 : centre_x_; }
  double CentreY() const { return fitted_ ? (extent_.top + extent_.bottom) / 2 : centre_y_; }
  // Leaves fit mode with the fitted scale and centre.
  void Unfit();
  // Keeps some of the design in the window: the centre stays within the
  // extent widened by half a window.
  void Clamp();

  ViewRegion extent_{0, 0, 1, 1};
  int width_ = 1;
  int height_ = 1;
  int margin_ = 0;
  bool fitted_ = true;
  double scale_ = 1;
  double centre_x_ = 0;
  double centre_y_ = 0;
};

}  // namespace fenwix::viewer
