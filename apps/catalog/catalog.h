// A catalogue run: find the designs, preview those that changed since the
// last run on the same output folder, write designs.jsonl, the thumbnails
// and index.html.
//
// What a run never does: touch a folder that holds something else than a
// catalogue of ours; run beside another run on the same folder; lose the
// last catalogue through a typo, an empty or unmounted library, a folder that
// cannot be read for a moment, an interruption or a full disk. The last
// catalogue stays whole until the new one is complete: new thumbnails get new
// names, and designs.jsonl and index.html are switched in at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/library.h"
#include "catalog/progress.h"
#include "catalog/thumbnail.h"

namespace fenwix::catalog {

inline constexpr int kMaxJobs = 256;

struct Options {
  std::filesystem::path out_dir = "catalog";
  int jobs = 0;  // 0: one per core
  int size = kDefaultThumbnailSize;
  std::vector<std::filesystem::path> roots;
  // Accept a run that finds no design at all where the last catalogue had some.
  bool prune = false;
  // Wait for another run that holds the output folder, rather than give up.
  bool wait = false;
  // Set (by a signal handler's thread) when the user interrupts the run.
  const std::atomic<bool>* stop = nullptr;
};

struct Summary {
  std::size_t designs = 0;
  std::size_t shown = 0;
  std::size_t failed = 0;
  std::size_t previewed = 0;  // this run; the others were unchanged or kept
  std::size_t kept = 0;       // kept as they were, under folders that could not be read
  std::vector<UnreadableFolder> unreadable;
  double seconds = 0;
};

// The run did not write a catalogue; what() is the whole message, naming the
// path and the system's reason where there is one.
class CatalogError : public std::runtime_error {
 public:
  enum class Kind {
    kCannotWrite,    // an output cannot be written
    kNoSuchPath,     // a PATH given does not exist or cannot be looked at
    kNotCatalogue,   // the output folder holds something else
    kLocked,         // another run holds the output folder
    kNothingFound,   // no design found where the last catalogue had some
    kInterrupted,    // the user stopped the run
  };
  CatalogError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Runs the catalogue; progress and problems go to `log`. Throws CatalogError
// when no new catalogue is written (the last one is then as it was). Designs
// that cannot be shown are not errors: they are listed with their reasons;
// folders that cannot be read are listed in the summary and the page.
Summary BuildCatalog(const Options& options, std::ostream& log, Progress::Style style);

}  // namespace fenwix::catalog
