// seeds: dst pes jef exp
// The view entry: any records, any region (within the design, around it, far
// away, not a number), any scale, thread width and number of stitches, drawn
// at once and by the stitch player, which must agree. A small picture keeps
// each input cheap; every drawing path is still taken.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/formattable.h"
#include "harness.h"
#include "preview/loadeddesign.h"

namespace {

// Reads the parameters from the front of the input, zeros past its end.
class Params {
 public:
  Params(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  double Raw() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{Byte()} << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::size_t used() const { return std::min(at_, size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::size_t kParamBytes = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fenwix;
  Params p(data, std::min(size, kParamBytes));
  const std::uint8_t mode = p.Byte();
  constexpr std::uint8_t kRealisticBit = 0x04;
  const std::uint8_t pick = p.Byte();
  const int width = 1 + p.Byte() % 96;
  const int height = 1 + p.Byte() % 96;
  const std::uint16_t a = p.U16();
  const std::uint16_t b = p.U16();
  const std::uint16_t zoom = p.U16();
  const std::uint16_t upto = p.U16();
  const std::uint8_t thread = p.Byte();
  const std::uint8_t steps = p.Byte();
  const std::size_t start = std::min(size, kParamBytes);
  const std::span<const std::uint8_t> rest(data + start, size - start);

  if (mode % 4 == 0) {
    // A design file of a format the second byte picks, through the whole loader.
    const std::string name = "design." + std::string(DesignFormatTable[pick % DesignFormatTable.size()].extension);
    const LoadedDesign loaded = LoadedDesign::FromBytes(rest, name);
    fuzz::ExpectNoFault(loaded.Result());
    if (!loaded.Ok()) return 0;
    ViewRequest request;
    request.width = width;
    request.height = height;
    request.region = loaded.Extent();
    request.look = (mode & kRealisticBit) != 0 ? ViewLook::kRealistic : ViewLook::kFlat;
    RgbaImage image;
    if (!loaded.DrawView(request, image)) std::abort();
    StitchPlayer player = loaded.Player(request);
    player.SeekTo(upto);
    return 0;
  }
  // Raw records after a header: every record kind, any move.
  auto raw = std::make_shared<StitchDesign>();
  raw->stitch_file.assign(kStitchHeaderSize, 0);
  raw->stitch_file.insert(raw->stitch_file.end(), rest.begin(), rest.end());
  raw->colors = DefaultColorTable();
  DesignInfo info;
  ErrorFlag error = 0;
  ReadThreadSequence(*raw, info, error);
  if (error != 0) return 0;
  std::int64_t sum = 0;
  for (const ThreadBlock& block : info.Blocks) sum += block.stitches;
  if (sum != info.StitchCount) std::abort();
  const std::shared_ptr<const StitchDesign> design = raw;

  ViewRequest request;
  request.width = width;
  request.height = height;
  const ViewRegion extent = WholeDesignRegion(info);
  if (mode % 4 == 1) {
    // Anything at all, also not a number: refused or drawn, never a fault.
    p = Params(data + 4, std::min<std::size_t>(size > 4 ? size - 4 : 0, 32));
    request.region = ViewRegion{p.Raw(), p.Raw(), p.Raw(), p.Raw()};
  } else {
    // A window of the design from the whole of it (and around) to a
    // fraction of a stitch: a = where, zoom = how far in.
    const double span = std::max(extent.right - extent.left, extent.bottom - extent.top);
    const double side = span * std::pow(2.0, 2.0 - zoom % 24);
    const double cx = extent.left - span / 2 + 2 * span * (a / 65535.0);
    const double cy = extent.top - span / 2 + 2 * span * (b / 65535.0);
    request.region = ViewRegion{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
  }
  request.thread_width_mm = kMinThreadWidthMm + (thread / 255.0) * (kMaxThreadWidthMm - kMinThreadWidthMm) *
                                                    (thread % 2 == 0 ? 0.1 : 1.0);
  request.upto = upto % (info.StitchCount + 2);
  request.background = RgbaColor{pick, thread, steps, static_cast<std::uint8_t>(mode & 0xF0)};
  request.look = (mode & kRealisticBit) != 0 ? ViewLook::kRealistic : ViewLook::kFlat;

  RgbaImage direct;
  error = 0;
  RenderView(*design, request, direct, error);
  if (error != 0) return 0;
  if (direct.width != width || direct.height != height ||
      direct.pixels.size() != static_cast<std::size_t>(width) * height * 4) {
    std::abort();
  }
  // The player: to `upto` in a few jumps and single steps, then the same picture.
  StitchPlayer player(design, request, error);
  if (error != 0 || !player.Valid()) std::abort();
  player.SeekTo(request.upto / 2);
  while (player.Position() < request.upto && player.Step()) {
  }
  if (steps % 3 == 0) {
    player.SeekTo(request.upto / 3);  // backwards, then forwards again
    player.SeekTo(request.upto);
  }
  if (player.Position() != std::min<std::int64_t>(request.upto, player.StitchCount())) std::abort();
  if (player.Image().pixels != direct.pixels) {
    std::fprintf(stderr, "player and direct drawing differ at %lld\n", static_cast<long long>(request.upto));
    std::abort();
  }
  return 0;
}
