// The process's own GDI objects and kernel handles, which the viewer reports
// on request so that a test can see that browsing leaves them flat.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace fenwix::viewer {

// The registered message a window answers with ResourceCounts(): kernel
// handles in the low 32 bits, GDI objects in the high 32 bits.
inline constexpr wchar_t kCountsMessage[] = L"Fenwix.Viewer.ResourceCounts";

struct ResourceCounts {
  std::uint32_t handles = 0;
  std::uint32_t gdi_objects = 0;
};

ResourceCounts CountResources();

}  // namespace fenwix::viewer
