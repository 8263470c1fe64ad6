// The design files of the corpus named by FENWIX_CORPUS, for the benchmarks:
// every regular file whose extension is one of the design formats, in path
// order. Empty when the variable is unset or names no folder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "formats/formattable.h"
#include "platform/file.h"

namespace fenwix::bench {

inline std::vector<std::filesystem::path> CorpusDesigns() {
  std::vector<std::filesystem::path> designs;
  const char* corpus = std::getenv("FENWIX_CORPUS");
  if (corpus == nullptr || !std::filesystem::is_directory(corpus)) return designs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const DesignFormat* format = FindDesignFormat(DesignExtension(entry.path()));
    if (format != nullptr && format->Previewable()) {
      designs.push_back(entry.path());
    }
  }
  std::sort(designs.begin(), designs.end());
  return designs;
}

}  // namespace fenwix::bench
