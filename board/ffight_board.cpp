/*
 * Describes one arcade board in a constant table and answers questions about it: which file plays
 * a role, which codes and Offsets a layer shows, and whether a program's codes fall where a layer
 * can show them. TakeBoardOption turns the command line's value into a pointer to that table, or
 * nullptr for no board. That pointer then goes to CodesOutsideLayersWarning, which walks the layer
 * ranges and takes nullptr as a request for silence. The table is never changed, so the lookups
 * share no mutable state.
 */
#include "board/ffight_board.h"

#include <cstring>

#include "common/console.h"

#include "board/tile_codes.h"
#include "board/tile_layout.h"

namespace {

// MAME's ffight: a CPS-B-04 board with the S224B graphics mapper.
constexpr BoardDescription kFinalFightBoard = {
    "ffight",
    {
        // The mapper's ranges: objects from code 0, scroll3's 32 x 32 codes and
        // scroll1's 8 x 8 ones after them in the images, scroll2 in the last
        // quarter. Palette pages: objects, scroll1, scroll2, scroll3, then the
        // two of the star field.
        {BoardLayer::kObjects, "objects", 16, 0x0000, 0x21FF, 0},
        {BoardLayer::kScroll1, "scroll1", 8, 0x4400, 0x4BFF, 1},
        {BoardLayer::kScroll2, "scroll2", 16, 0x3000, 0x3FFF, 2},
        {BoardLayer::kScroll3, "scroll3", 32, 0x0980, 0x0BFF, 3},
    },
    {
        // The program: Wendrel's OddRom1, EvenRom1, OddRom2, EvenRom2.
        {"ff_42.11h", 131072, RomRole::kProgram, 0},
        {"ff_36.11f", 131072, RomRole::kProgram, 1},
        {"ffe_43.12h", 131072, RomRole::kProgram, 2},
        {"ff_37.12f", 131072, RomRole::kProgram, 3},
        {"ff-32m.8h", 524288, RomRole::kUpperProgram, 0},
        // The graphics: Rom1 to Rom4.
        {"ff-1m.3a", 524288, RomRole::kGraphics, 0},
        {"ff-5m.7a", 524288, RomRole::kGraphics, 1},
        {"ff-3m.5a", 524288, RomRole::kGraphics, 2},
        {"ff-7m.9a", 524288, RomRole::kGraphics, 3},
        {"ff_09.12b", 65536, RomRole::kSoundProgram, 0},
        {"ff_18.11c", 131072, RomRole::kSamples, 0},
        {"ff_19.12c", 131072, RomRole::kSamples, 1},
        {"buf1", 279, RomRole::kLogic, 0},
        {"ioa1", 279, RomRole::kLogic, 1},
        {"prg1", 279, RomRole::kLogic, 2},
        {"rom1", 279, RomRole::kLogic, 3},
        {"sou1", 279, RomRole::kLogic, 4},
        {"s224b.1a", 279, RomRole::kLogic, 5},
        {"iob1.11e", 279, RomRole::kLogic, 6},
    },
    19,
    524288,
    0x80000,
};

}  // namespace

// The result points into static storage: it stays valid for the whole run and the caller must not
// free it. The match is exact, including case.
const BoardDescription* FindBoard(const char* name) {
  if (name != nullptr && std::strcmp(name, kFinalFightBoard.name) == 0) return &kFinalFightBoard;
  return nullptr;
}

// The enum's value is the index, so the table's ranges must stay in the enum's order.
const LayerCodeRange& RangeOfLayer(const BoardDescription& board, BoardLayer layer) {
  return board.ranges[static_cast<size_t>(layer)];
}

uint32_t FirstOffsetOfRange(const LayerCodeRange& range) {
  return static_cast<uint32_t>(CodePosition(range.first_code, TileStride(range.tile_size)));
}

// last_code is inclusive, hence the + 1: scroll2 ends before code 0x4000, which at 32 bytes a code
// is Offset 0x80000, the size of one graphics image.
uint32_t EndOffsetOfRange(const LayerCodeRange& range) {
  return static_cast<uint32_t>(CodePosition(range.last_code + 1, TileStride(range.tile_size)));
}

// The scan stops at file_count because the array's spare entries are zeroed, and zero reads as
// kGraphics, index 0, with a null name.
const RomFileEntry* FindRomFile(const BoardDescription& board, RomRole role, uint32_t index) {
  for (size_t i = 0; i < board.file_count; ++i) {
    if (board.files[i].role == role && board.files[i].index == index) return &board.files[i];
  }
  return nullptr;
}

bool TakeBoardOption(const char* value, const BoardDescription*& board, std::string& refusal) {
  board = FindBoard("ffight");
  if (value == nullptr) return true;
  // This test comes before the lookup, which would give nullptr for "none" too and turn it into a
  // refusal.
  if (std::strcmp(value, "none") == 0) {
    board = nullptr;
    return true;
  }
  // An unknown name also leaves board at nullptr, just as "none" does, so callers must go by the
  // return value.
  board = FindBoard(value);
  if (board != nullptr) return true;
  refusal = FormatText("--board must be ffight or none, not \"%s\".\n", PrintableText(value).c_str());
  return false;
}

std::string CodesOutsideLayersWarning(const BoardDescription* board, int32_t tile_size, uint32_t first_code,
                                      uint32_t end_code, bool objects, bool scroll) {
  // The empty range has to leave here, since end_code - 1 would wrap around for 0.
  if (board == nullptr || end_code <= first_code) return "";
  std::string layers, offsets;
  for (const LayerCodeRange& range : board->ranges) {
    const bool is_objects = range.layer == BoardLayer::kObjects;
    if (range.tile_size != tile_size || (is_objects && !objects) || (!is_objects && !scroll)) continue;
    // One layer must hold all the codes. For 16 x 16 tiles with both flags set, 0x3000 up to
    // 0x3010 lies in scroll2 and returns "", dropping the text gathered for objects; 0x2100 up to
    // 0x3100 touches both layers but fits neither, so it warns.
    if (first_code >= range.first_code && end_code - 1 <= range.last_code) return "";
    // Picks the possessive: "objects'" but "scroll1's". The name must not be empty.
    const bool plural = range.name[std::strlen(range.name) - 1] == 's';
    layers += FormatText("%s%s%s 0x%04X-0x%04X", layers.empty() ? "" : " and ", range.name, plural ? "'" : "'s",
                         range.first_code, range.last_code);
    offsets += FormatText("%s0x%05X-0x%05X (%u on)", offsets.empty() ? "" : " or ", FirstOffsetOfRange(range),
                          EndOffsetOfRange(range) - 1, FirstOffsetOfRange(range));
  }
  // No layer was a candidate, as for 32 x 32 tiles with only objects set, so there is no range to
  // name.
  if (layers.empty()) return "";
  return FormatText("Codes 0x%04X-0x%04X lie outside %s on the %s board, where it shows nothing; Offsets %s lie "
                    "inside (--board none: no warning).\n",
                    first_code, end_code - 1, layers.c_str(), board->name, offsets.c_str());
}
