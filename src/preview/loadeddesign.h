// A design loaded once for the large front ends (viewer, preview pane,
// Details columns): read, converted and coloured as the menu does, then
// kept in memory so that every redraw, zoom and stitch-player step draws
// from it without reading the file again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colors/threadcolors.h"
#include "preview/failure.h"
#include "preview/preview.h"
#include "render/designinfo.h"
#include "render/view.h"
#include "stitch/formatcode.h"

namespace fenwix {

class LoadedDesign {
 public:
  // Loads a design file with the colour files beside it (as the menu), or a
  // design's bytes (`name` gives the extension when the content names no
  // format; no colour files apply). Never throws and never crashes on any
  // bytes: a design that cannot be shown gives Ok() false with its reason.
  // Files above kMaxDesignBytes are refused unread.
  static LoadedDesign FromFile(const std::filesystem::path& design);
  static LoadedDesign FromBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& name);
  // The bytes a caller read from the file `design` itself (a stream handed
  // over by the shell), with the colour files beside `design`, as FromFile.
  static LoadedDesign FromFileBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& design);

  LoadedDesign();  // not loaded: Ok() false, reason kInternal

  bool Ok() const { return result_.ok; }
  FailureReason Reason() const { return result_.reason; }
  // Why it cannot be shown, in one short text ("damaged data: ..."); empty when Ok().
  std::string Message() const { return FailureMessage(result_); }
  // Format, colour source, background and the menu's figures (the same as
  // PreviewDesign gives): stitch count, extent, thread changes, colours.
  const PreviewResult& Result() const { return result_; }
  const DesignInfo& Info() const { return result_.output.info; }
  FormatCode Format() const { return result_.output.format; }
  // The extent in design units (see render/view.h).
  ViewRegion Extent() const { return WholeDesignRegion(Info()); }
  std::int64_t StitchCount() const { return Info().StitchCount; }
  // The colour blocks in sewing order (empty when not Ok()).
  const std::vector<ThreadBlock>& Blocks() const { return Info().Blocks; }

  // The converted design (null when not Ok()), for drawing it another way.
  std::shared_ptr<const StitchDesign> Design() const { return design_; }

  // RenderView of this design; false (image untouched) when not Ok() or
  // when RenderView refuses the request.
  bool DrawView(const ViewRequest& request, RgbaImage& image) const;
  // A stitch player of a view; not Valid() when not Ok() or refused. The
  // player shares the design: it stays usable after this object is gone.
  StitchPlayer Player(const ViewRequest& request) const;

 private:
  static LoadedDesign FromMemory(std::span<const std::uint8_t> bytes, const std::filesystem::path& name,
                                 const std::filesystem::path& companions);
  // A design that cannot be shown keeps nothing to draw.
  void Forget() {
    design_.reset();
    result_.output.info.Blocks.clear();
  }

  PreviewResult result_;
  std::shared_ptr<const StitchDesign> design_;
};

}  // namespace fenwix
