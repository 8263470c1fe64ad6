#include "preview/loadeddesign.h"

namespace fenwix {

LoadedDesign::LoadedDesign() { result_.reason = FailureReason::kInternal; }

// FromFile and FromBytes live beside the preview builder they run.

bool LoadedDesign::DrawView(const ViewRequest& request, RgbaImage& image) const {
  if (!Ok() || !design_) return false;
  ErrorFlag error = 0;
  RenderView(*design_, request, image, error);
  return error == 0;
}

StitchPlayer LoadedDesign::Player(const ViewRequest& request) const {
  ErrorFlag error = 0;
  if (!Ok() || !design_) error = 1;
  return StitchPlayer(design_, request, error);
}

}  // namespace fenwix
