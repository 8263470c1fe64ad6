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

KeyChord ParseKey(std::string_view text) {
  KeyChord chord;
  // A modifier is a prefix with a key after it: in "Ctrl++" the last "+"
  // is the key.
  const auto take = [&text](std::string_view prefix) {
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
  };
  for (bool more = true; more;) {
    more = false;
    if (take("Ctrl+")) more = chord.ctrl = true;
    if (take("Shift+")) more = chord.shift = true;
    if (take("Alt+")) more = chord.alt = true;
  }
  chord.key = text;
  return chord;
}

}  // namespace fenwix::viewer
