/*
 * Maps between design units and window pixels for a view that is either fitted or free. A fitted
 * view shows the whole extent at whatever scale the window allows. A free view has an explicit
 * centre and scale. Each pan, zoom, real-size or scroll call first unfits, freezing the picture
 * shown into a centre and scale. It then changes them and clamps, so the design stays in reach.
 * SetDesign returns the view to fitted.
 */
#include "viewer/viewport.h"

#include <algorithm>
#include <cmath>

namespace fenwix::viewer {

namespace {

// An empty or inverted extent counts as one unit, so the scale divisions never divide by zero.
double ExtentWidth(const ViewRegion& r) { return std::max(r.right - r.left, 1.0); }
double ExtentHeight(const ViewRegion& r) { return std::max(r.bottom - r.top, 1.0); }

ScrollRange Range(double extent_pixels, int window, double first_pixel) {
  // The design's zoomed span plus the window on both sides when zoomed in,
  // so that every part of the design can reach every part of the window.
  ScrollRange range;
  // For example, a 3000 px design span in an 800 px window with a first pixel of -100 gives page
  // 800, maximum 3000 and position 0. The maximum is capped at 1e9 so it fits an int.
  range.page = window;
  const double total = std::max(extent_pixels, static_cast<double>(window));
  range.maximum = static_cast<int>(std::lround(std::min(total, 1.0e9)));
  range.position = static_cast<int>(std::lround(std::clamp(first_pixel, 0.0, total - window)));
  return range;
}

}  // namespace

void Viewport::SetDesign(const ViewRegion& extent) {
  extent_ = extent;
  fitted_ = true;
}

void Viewport::SetWindow(int width, int height) {
  width_ = std::clamp(width, 1, kMaxWindowSide);
  height_ = std::clamp(height, 1, kMaxWindowSide);
  if (!fitted_) Clamp();
}

double Viewport::FitScale() const {
  // The scale is in pixels per design unit. For example, a 1000×500 extent in an 800×600 window
  // fits at min(0.8, 1.2) = 0.8, and MaxScale then caps it.
  const double fit = std::min(width_ / ExtentWidth(extent_), height_ / ExtentHeight(extent_));
  return std::min(fit, MaxScale());
}

double Viewport::MinScale() const {
  // The zoom-out floor shows the larger side at kSmallestDesignSide pixels. It is never above the
  // fit scale, so zooming out can always reach the whole design.
  return std::min(kSmallestDesignSide / std::max(ExtentWidth(extent_), ExtentHeight(extent_)), FitScale());
}

double Viewport::MaxScale() const { return kMaxViewPixelsPerMm / kUnitsPerMm; }

ViewRegion Viewport::Region() const {
  if (fitted_) return extent_;
  const double half_w = width_ / 2.0 / scale_;
  const double half_h = height_ / 2.0 / scale_;
  return {centre_x_ - half_w, centre_y_ - half_h, centre_x_ + half_w, centre_y_ + half_h};
}

std::vector<ViewTile> Viewport::Tiles() const {
  if (width_ <= kMaxViewSide && height_ <= kMaxViewSide) return {ViewTile{0, 0, width_, height_, Region()}};
  // Cuts of one axis: n nearly equal parts of at most kMaxViewSide.
  const auto cuts = [](int side) {
    // Each axis is cut into ceil(side / kMaxViewSide) parts with evenly spaced cuts. For example,
    // a side of 5000 with a limit of 4096 gives cuts at 0, 2500 and 5000. The long long keeps side
    // × i from overflowing.
    const int parts = (side + kMaxViewSide - 1) / kMaxViewSide;
    std::vector<int> at;
    for (int i = 0; i <= parts; ++i) at.push_back(static_cast<int>(static_cast<long long>(side) * i / parts));
    return at;
  };
  const std::vector<int> xs = cuts(width_);
  const std::vector<int> ys = cuts(height_);
  std::vector<ViewTile> tiles;
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      tiles.push_back({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j],
                       ViewRegion{DesignX(xs[i]), DesignY(ys[j]), DesignX(xs[i + 1]), DesignY(ys[j + 1])}});
    }
  }
  return tiles;
}

void Viewport::Unfit() {
  if (!fitted_) return;
  scale_ = FitScale();
  centre_x_ = CentreX();
  centre_y_ = CentreY();
  fitted_ = false;
}

void Viewport::RealSize(double pixels_per_inch) {
  Unfit();
  scale_ = std::clamp(pixels_per_inch / kMmPerInch / kUnitsPerMm, MinScale(), MaxScale());
  Clamp();
}

void Viewport::ZoomAbout(double factor, double x, double y) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  // The cursor's design point is read before Unfit and the scale change, because DesignX depends
  // on the current scale and centre.
  const double design_x = DesignX(x);
  const double design_y = DesignY(y);
  Unfit();
  scale_ = std::clamp(scale_ * factor, MinScale(), MaxScale());
  // The point under the cursor stays under it.
  centre_x_ = design_x - (x - width_ / 2.0) / scale_;
  centre_y_ = design_y - (y - height_ / 2.0) / scale_;
  Clamp();
}

void Viewport::PanBy(double dx, double dy) {
  Unfit();
  centre_x_ += dx / scale_;
  centre_y_ += dy / scale_;
  Clamp();
}

void Viewport::Clamp() {
  const double half_w = width_ / 2.0 / scale_;
  const double half_h = height_ / 2.0 / scale_;
  // When the design is smaller than the window it stays inside; when
  // larger, the window stays over the design.
  const auto clamp_axis = [](double centre, double low, double high, double half) {
    // When the design is narrower than the window, the swapped bounds keep the whole extent inside
    // the window. For example, an extent of 0..100 with half 80 keeps the centre within 20..80.
    if (high - low <= 2 * half) return std::clamp(centre, high - half, low + half);
    return std::clamp(centre, low + half, high - half);
  };
  centre_x_ = clamp_axis(centre_x_, extent_.left, extent_.right, half_w);
  centre_y_ = clamp_axis(centre_y_, extent_.top, extent_.bottom, half_h);
}

ScrollRange Viewport::Horizontal() const {
  const double s = Scale();
  // The first visible pixel is the centre's pixel offset from the extent's left edge minus half
  // the window. It can be negative, and Range clamps it to 0.
  return Range(ExtentWidth(extent_) * s, width_, (CentreX() - extent_.left) * s - width_ / 2.0);
}

ScrollRange Viewport::Vertical() const {
  const double s = Scale();
  return Range(ExtentHeight(extent_) * s, height_, (CentreY() - extent_.top) * s - height_ / 2.0);
}

void Viewport::ScrollTo(int horizontal, int vertical) {
  Unfit();
  // This inverts Horizontal and Vertical: the centre lies half a window past the first visible
  // pixel, converted to design units.
  centre_x_ = extent_.left + (horizontal + width_ / 2.0) / scale_;
  centre_y_ = extent_.top + (vertical + height_ / 2.0) / scale_;
  Clamp();
}

}  // namespace fenwix::viewer
