// Pfaff .pcs: the little-endian member of the Pfaff position formats (see
// pfaffcommon.cpp). Its colour table holds four bytes per thread and is read
// from the file by colour assignment; the thread codes are indices into it.

#include "formats/converters.h"
#include "formats/pfaffcommon.h"

namespace fenwix {

namespace {

constexpr PfaffLayout kPcsLayout{
    .byte_order = ByteOrder::kLittleEndian, .color_entry_size = 4, .color_index_byte = 0};

}  // namespace

void ConvertPcs(DesignFile& design, WorkFile& output,
                std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  ConvertPfaffPositions(design, output, kPcsLayout, work, codes, error);
}

}  // namespace fenwix
