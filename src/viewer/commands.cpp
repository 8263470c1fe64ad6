#include "viewer/commands.h"

#include <algorithm>
#include <stdexcept>

namespace fenwix::viewer {

const CommandEntry& Entry(Command command) {
  const auto* found = std::find_if(kCommands.begin(), kCommands.end(),
                                   [command](const CommandEntry& entry) { return entry.command == command; });
  // Every command has its row; a missing one is a fault of the table.
  if (found == kCommands.end()) throw std::logic_error("command without an entry");
  return *found;
}

}  // namespace fenwix::viewer
