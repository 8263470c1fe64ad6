// Pfaff .pcm: the big-endian member of the Pfaff position formats (see
// pfaffcommon.cpp). Its colour table holds two bytes per thread and is not
// read; the thread codes are palette numbers, turned into colours by colour
// assignment.

#include "formats/converters.h"
#include "formats/pfaffcommon.h"

namespace fenwix {

namespace {

// Big-endian, so the lowest byte of X is the record's fourth.
constexpr PfaffLayout kPcmLayout{
    .byte_order = ByteOrder::kBigEndian, .color_entry_size = 2, .color_index_byte = 3};

}  // namespace

void ConvertPcm(DesignFile& design, WorkFile& output,
                std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  ConvertPfaffPositions(design, output, kPcmLayout, work, codes, error);
}

}  // namespace fenwix
