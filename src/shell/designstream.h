// A design handed over as a stream, as Explorer's preview host and property
// system give it: its bytes, read within the engine's size limit, and its
// name when the stream has one.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fenwix::shell {

struct DesignStream {
  std::vector<std::uint8_t> bytes;
  std::wstring name;  // from IStream::Stat; empty when the stream has none
};

// Reads the whole stream from its current position. A stream that says it
// is larger than kMaxDesignBytes is refused unread, and one that holds more
// than it says is cut off one byte past the limit and refused
// (ERROR_FILE_TOO_LARGE); a failed read returns the stream's error.
HRESULT ReadDesignStream(IStream* stream, DesignStream& out);

}  // namespace fenwix::shell
