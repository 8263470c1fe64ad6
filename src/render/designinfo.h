// The figures of a drawn design, as the menu shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace fenwix {

// One colour block in sewing order: the thread's colour as the menu assigns
// it (a bright thread is not darkened here), its thread slot (1..254), how
// many stitches it sews, and its name or catalogue code when the design or
// its colour file gives one (empty otherwise).
struct ThreadBlock {
  Colorref color = 0;
  int slot = 1;
  std::int64_t stitches = 0;
  std::string name;
  friend bool operator==(const ThreadBlock&, const ThreadBlock&) = default;
};

// At most this many blocks are listed; the stitches of any later ones count
// in the last, so the sum stays the stitch count. Real designs have a few
// hundred at most.
inline constexpr std::size_t kMaxThreadBlocks = 100000;

struct DesignInfo {
  std::int32_t StitchCount = 0;
  std::int32_t MaxX = 0;  // tenths of a millimetre; width = MaxX - MinX
  std::int32_t MinX = 0;
  std::int32_t MaxY = 0;  // height = MaxY - MinY
  std::int32_t MinY = 0;
  std::uint16_t ThreadChanges = 0;
  std::uint16_t DistinctColors = 0;
  // The colours of the used thread slots, in slot order.
  std::vector<Colorref> UsedColors;
  // The thread sequence in sewing order (see ReadThreadSequence, render/view.h);
  // names are filled in by the preview builder.
  std::vector<ThreadBlock> Blocks;

  std::int32_t Width() const { return MaxX - MinX; }
  std::int32_t Height() const { return MaxY - MinY; }
};

}  // namespace fenwix
