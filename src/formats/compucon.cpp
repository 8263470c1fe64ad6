// Compucon .xxx: a header, items of two or five bytes, a colour table.
//
//   0..251   not read
//   252      int32 D: the end offset of the stitch data
//   256      the stitch data: items up to D
//   D        7F 7F or 7F 18: the colour table follows at D + 7; any other
//            word: the stitch data runs 256 bytes further, and the table
//            lies at D + 263
//   table    22 colours of 4 bytes (red, green, blue, unused)
//
// Writers are not all faithful to this: some store 0 at byte 252, some have
// a header 4 bytes shorter, so that byte 252 is stitch data. D is therefore
// used only when 256 < D <= the file size; otherwise the stitch data runs to
// its end item (or the end of the file) and the colour table lies 7 bytes
// after the end item.
//
// Items (integers little-endian, Y upwards):
//
//   7D dx:int16 dy:int16   long move
//   7E dx:int16 dy:int16   long move in pieces of at most 38 per axis
//   7F c                   command:
//                            01 the next move is a jump
//                            03 the next move is a marker
//                            08 colour change to the next thread (after 22, 1)
//                            09..17, 19..1F colour change to thread c - 8
//                            7F, 18 end of the stitch data
//   a b                    move by (a, b), two signed bytes
//
// After 7F 01 or 7F 03 the next item is a two-byte move, whatever its first
// byte. Every other command code is ignored.

#include "formats/compucon.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "stitch/bytereader.h"
#include "formats/converters.h"

namespace fenwix {

namespace {

constexpr std::uint64_t kEndOffsetAt = 252;
constexpr std::uint64_t kStitchDataStart = 256;
// Where the colour table lies after the word at D (or the end item).
constexpr std::uint64_t kTableAfterEndWord = 7;
// How much further the data runs when the word at D is no end item.
constexpr std::uint64_t kDataTail = 256;

constexpr std::uint8_t kLongMove = 0x7D;
constexpr std::uint8_t kShortPiecesMove = 0x7E;
constexpr std::uint8_t kCommand = 0x7F;
constexpr std::size_t kLongMoveArguments = 4;

constexpr std::uint8_t kJumpCode = 0x01;
constexpr std::uint8_t kMarkerCode = 0x03;
constexpr std::uint8_t kNextThreadCode = 0x08;
constexpr std::uint8_t kEndCode = 0x7F;
constexpr std::uint8_t kAlternateEndCode = 0x18;
constexpr std::uint8_t kFirstThreadCode = 0x09;  // thread 1
constexpr std::uint8_t kLastThreadCode = 0x1F;   // thread 23 (the end code 0x18 lies between)
constexpr std::uint8_t kThreadCodeBase = 0x08;

constexpr std::uint8_t kColorTableEntries = 22;
// Colour assignment fills at most this many thread slots; later codes could
// never be shown, and the list must not grow with the file.

constexpr int kPieceLimit = 127;
constexpr int kShortPieceLimit = 38;

// The pieces of a move that has to be cut are all jumps.
constexpr WriterConfig kCompuconWriter{RecordRules{}, MoveRules{.cut_marking = CutMarking::kWholeMoveIfCut}};

constexpr bool IsEndCode(std::uint8_t c) { return c == kEndCode || c == kAlternateEndCode; }

// What the header says of the layout.
struct CompuconLayout {
  std::optional<std::uint64_t> data_end;     // nothing: the data runs to its end item
  std::optional<std::uint64_t> color_table;  // nothing: found from the end item
};

CompuconLayout ReadLayout(DesignFile& input) {
  const std::optional<std::uint64_t> d = ReadOffsetAt(input, kEndOffsetAt);
  if (!d || *d <= kStitchDataStart || *d > input.Size()) return {};
  const std::uint64_t end = *d;
  std::array<std::uint8_t, 2> word{};
  const std::span<const std::uint8_t> got = ReadAt(input, end, word);
  if (got.size() == word.size() && !(got[0] == kCommand && IsEndCode(got[1]))) {
    return {end + kDataTail, end + kDataTail + kTableAfterEndWord};
  }
  return {end, end + kTableAfterEndWord};
}

struct CompuconItem {
  enum class Type { kMove, kLongMove, kShortPiecesMove, kCommand };
  Type type = Type::kMove;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint8_t code = 0;  // of a command
};

// The items of the stitch data, one after the other, across block bounds.
class CompuconItemReader {
 public:
  CompuconItemReader(DesignFile& input, WorkBuffer& work, std::optional<std::uint64_t> data_end)
      : source_(input, work), stream_(source_), data_end_(data_end) {
    input.Seek(kStitchDataStart);
  }

  // Where the end item lies, once one has ended the data.
  std::optional<std::uint64_t> end_item() const { return end_item_; }

  // The next item, or nothing at the end of the data: an end item, the end
  // offset, or the end of the file (an item cut off by it is dropped).
  std::optional<CompuconItem> Next() {
    if (ended_ || (data_end_ && position_ >= *data_end_)) return End();
    const std::optional<std::uint8_t> first = stream_.Next();
    if (!first) return End();
    const bool forced_move = next_is_move_;
    next_is_move_ = false;
    if (!forced_move && (*first == kLongMove || *first == kShortPiecesMove)) {
      std::array<std::uint8_t, kLongMoveArguments> arguments{};
      if (!stream_.Read(arguments)) return End();
      ByteReader reader(arguments);
      CompuconItem item;
      item.type = *first == kLongMove ? CompuconItem::Type::kLongMove : CompuconItem::Type::kShortPiecesMove;
      item.dx = reader.i16le();
      item.dy = reader.i16le();
      position_ += 1 + kLongMoveArguments;
      return item;
    }
    const std::optional<std::uint8_t> second = stream_.Next();
    if (!second) return End();
    CompuconItem item;
    if (!forced_move && *first == kCommand) {
      if (IsEndCode(*second)) {
        end_item_ = position_;
        return End();
      }
      item.type = CompuconItem::Type::kCommand;
      item.code = *second;
      next_is_move_ = item.code == kJumpCode || item.code == kMarkerCode;
    } else {
      item.dx = static_cast<std::int8_t>(*first);
      item.dy = static_cast<std::int8_t>(*second);
    }
    position_ += 2;
    return item;
  }

 private:
  std::optional<CompuconItem> End() {
    ended_ = true;
    return std::nullopt;
  }

  BlockSource source_;
  ByteStream stream_;
  std::optional<std::uint64_t> data_end_;
  std::uint64_t position_ = kStitchDataStart;
  bool next_is_move_ = false;
  bool ended_ = false;
  std::optional<std::uint64_t> end_item_;
};

class CompuconDecoder {
 public:
  CompuconDecoder(StitchWriter& writer, ThreadCodes& codes) : writer_(writer), codes_(codes) {
    codes_.assign(1, thread_);
  }

  void Decode(const CompuconItem& item) {
    switch (item.type) {
      case CompuconItem::Type::kCommand: Command(item.code); break;
      case CompuconItem::Type::kMove:
      case CompuconItem::Type::kLongMove: PutMove(item.dx, item.dy, kPieceLimit); break;
      case CompuconItem::Type::kShortPiecesMove: PutMove(item.dx, item.dy, kShortPieceLimit); break;
    }
  }

 private:
  void Command(std::uint8_t code) {
    if (code == kJumpCode) {
      pending_kind_ = kind::kJump;
    } else if (code == kMarkerCode) {
      pending_kind_ = kind::kMarker;
    } else if (code == kNextThreadCode) {
      ChangeThread(thread_ >= kColorTableEntries ? 1 : thread_ + 1);
    } else if (code >= kFirstThreadCode && code <= kLastThreadCode) {
      ChangeThread(code - kThreadCodeBase);
    }
  }

  void ChangeThread(int thread) {
    thread_ = static_cast<std::uint8_t>(thread);
    writer_.PutStitchRecord(kColorChangeFlags, 0, 0);
    AddThreadCode(codes_, thread_);
  }

  // The move in pieces of at most `limit` per axis, of the pending kind. A
  // move that has to be cut is jumps from its first piece to its last (the
  // writer's rule): a pending marker kind is lost then.
  void PutMove(std::int32_t dx, std::int32_t dy, int limit) {
    writer_.move_rules().piece_limit = limit;
    writer_.PutMove(dx, dy, pending_kind_);
    pending_kind_ = kind::kStitch;
  }

  StitchWriter& writer_;
  ThreadCodes& codes_;
  std::uint8_t thread_ = 1;
  std::uint8_t pending_kind_ = kind::kStitch;
};

}  // namespace

void ConvertCompucon(DesignFile& input, WorkFile& output,
                     std::uint8_t /*variant*/, WorkBuffer& work, ThreadCodes& codes, ErrorFlag& error) {
  if (error != 0) return;
  StitchWriter writer(output, work, error, kCompuconWriter);
  CompuconDecoder decoder(writer, codes);
  CompuconItemReader items(input, work, ReadLayout(input).data_end);
  while (error == 0) {
    const std::optional<CompuconItem> item = items.Next();
    if (!item) break;
    decoder.Decode(*item);
  }
  writer.PutEndRecord();
  writer.Finish();
}

std::optional<std::uint64_t> CompuconColorTableOffset(std::span<const std::uint8_t> design) {
  DesignFile input(design);
  const CompuconLayout layout = ReadLayout(input);
  if (layout.color_table) return layout.color_table;
  // No usable end offset: the table follows the end item of the stitches.
  WorkBuffer work;
  CompuconItemReader items(input, work, layout.data_end);
  while (items.Next()) {
  }
  if (!items.end_item()) return std::nullopt;
  return *items.end_item() + kTableAfterEndWord;
}

}  // namespace fenwix
