// Compiled against the formats layer alone: what lies below it is found.
#include "formats/converters.h"
#include "platform/file.h"
#include "stitch/stitchfile.h"
