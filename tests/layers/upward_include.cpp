// Compiled against the formats layer alone: the colours lie above it, so this
// include must not be found. The build target is expected to fail.
#include "colors/threadcolors.h"
