/*
 * Reads a design handed over as an IStream into memory, together with the stream's name, and
 * refuses any design larger than kMaxDesignBytes. ReadDesignStream fills the caller's DesignStream
 * only after a complete read, so a failure leaves it untouched.
 */
#include "shell/designstream.h"

#include <algorithm>
#include <new>

#include "preview/preview.h"

namespace fenwix::shell {

namespace {

// Read in pieces, so that a stream that lies about its size costs no more
// than what it really holds.
constexpr std::size_t kReadPiece = 64 << 10;

}  // namespace

HRESULT ReadDesignStream(IStream* stream, DesignStream& out) {
  if (stream == nullptr) return E_INVALIDARG;
  try {
    STATSTG stat{};
    std::wstring name;
    std::uint64_t said = 0;
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_DEFAULT))) {
      said = stat.cbSize.QuadPart;
      if (stat.pwcsName != nullptr) name = stat.pwcsName;
      ::CoTaskMemFree(stat.pwcsName);
    }
    // A failed Stat leaves said at 0, and then only the loop enforces the limit.
    if (said > kMaxDesignBytes) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(said));
    for (;;) {
      const std::size_t at = bytes.size();
      // Each request stops one byte past the limit: with at equal to kMaxDesignBytes, want is 1,
      // and getting that byte pushes the size over the limit.
      const std::size_t want = std::min<std::size_t>(kReadPiece, kMaxDesignBytes + 1 - at);
      bytes.resize(at + want);
      ULONG got = 0;
      const HRESULT read = stream->Read(bytes.data() + at, static_cast<ULONG>(want), &got);
      bytes.resize(at + std::min<std::size_t>(got, want));
      if (FAILED(read)) return read;
      if (bytes.size() > kMaxDesignBytes) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
      if (got == 0) break;
    }
    bytes.shrink_to_fit();
    out.bytes = std::move(bytes);
    out.name = std::move(name);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace fenwix::shell
