#include "render/view.h"

namespace fenwix {

ViewRegion WholeDesignRegion(const DesignInfo& info) {
  return ViewRegion{static_cast<double>(info.MinX), static_cast<double>(info.MinY), static_cast<double>(info.MaxX),
                    static_cast<double>(info.MaxY)};
}

std::vector<ThreadBlock> ReadThreadSequence(const StitchDesign&, DesignInfo&, ErrorFlag& error) {
  error = 1;
  return {};
}

void RenderView(const StitchDesign&, const ViewRequest&, RgbaImage&, ErrorFlag& error) { error = 1; }

struct StitchPlayer::State {
  RgbaImage image;
};

StitchPlayer::StitchPlayer(std::shared_ptr<const StitchDesign>, const ViewRequest&, ErrorFlag& error) {
  error = 1;
}
StitchPlayer::~StitchPlayer() = default;
StitchPlayer::StitchPlayer(StitchPlayer&&) noexcept = default;
StitchPlayer& StitchPlayer::operator=(StitchPlayer&&) noexcept = default;
bool StitchPlayer::Valid() const { return state_ != nullptr; }
std::int64_t StitchPlayer::Position() const { return 0; }
std::int64_t StitchPlayer::StitchCount() const { return 0; }
bool StitchPlayer::Step() { return false; }
void StitchPlayer::SeekTo(std::int64_t) {}
const RgbaImage& StitchPlayer::Image() const {
  static const RgbaImage kEmpty;
  return state_ ? state_->image : kEmpty;
}
PixelRect StitchPlayer::TakeChanged() { return {}; }

}  // namespace fenwix
