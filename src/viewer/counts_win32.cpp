#include "viewer/counts_win32.h"

namespace fenwix::viewer {

namespace {

// Some Windows implementations (Wine among them) answer GetGuiResources and
// GetProcessHandleCount with 0. Then the live objects are counted by asking
// each possible handle value: kernel handles are multiples of four, and a
// GDI handle's low 16 bits index the process's GDI table.
constexpr std::uintptr_t kKernelHandleProbe = 1u << 16;
constexpr std::uintptr_t kGdiTableSize = 1u << 16;

std::uint32_t ProbeKernelHandles() {
  std::uint32_t count = 0;
  for (std::uintptr_t value = 4; value < kKernelHandleProbe; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

std::uint32_t ProbeGdiObjects() {
  std::uint32_t count = 0;
  for (std::uintptr_t value = 1; value < kGdiTableSize; ++value) {
    if (::GetObjectType(reinterpret_cast<HGDIOBJ>(value)) != 0) ++count;
  }
  return count;
}

}  // namespace

ResourceCounts CountResources() {
  ResourceCounts counts;
  DWORD handles = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles != 0) {
    counts.handles = handles;
  } else {
    counts.handles = ProbeKernelHandles();
  }
  counts.gdi_objects = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  if (counts.gdi_objects == 0) counts.gdi_objects = ProbeGdiObjects();
  return counts;
}

}  // namespace fenwix::viewer
