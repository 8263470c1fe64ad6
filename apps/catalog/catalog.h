// A catalogue run: find the designs, preview those that changed since the
// last run on the same output folder, write designs.jsonl, the thumbnails
// and index.html.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "catalog/progress.h"
#include "catalog/thumbnail.h"

namespace fenwix::catalog {

inline constexpr int kMaxJobs = 256;

struct Options {
  std::filesystem::path out_dir = "catalog";
  int jobs = 0;  // 0: one per core
  int size = kDefaultThumbnailSize;
  std::vector<std::filesystem::path> roots;
};

struct Summary {
  std::size_t designs = 0;
  std::size_t shown = 0;
  std::size_t failed = 0;
  std::size_t previewed = 0;  // this run; the others were unchanged
  double seconds = 0;
};

// The catalogue (or part of it) cannot be written.
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the catalogue; progress and problems go to `log`. Throws CatalogError
// when an output cannot be written. Designs that cannot be shown are not
// errors: they are listed with their reasons.
Summary BuildCatalog(const Options& options, std::ostream& log, Progress::Style style);

}  // namespace fenwix::catalog
