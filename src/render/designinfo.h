// The figures of a drawn design, as the menu shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace fenwix {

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

  std::int32_t Width() const { return MaxX - MinX; }
  std::int32_t Height() const { return MaxY - MinY; }
};

}  // namespace fenwix
