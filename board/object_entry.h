#pragma once

#include <cstddef>
#include <cstdint>

// The board's object entry, as object RAM holds it: four big-endian words,
// X, Y, code and attribute. The attribute has the palette in bits 0 to 4
// (page 0 of palette RAM), flip X in 0x20, flip Y in 0x40, the blocks
// across less one in bits 8 to 11 and the blocks down less one in bits 12
// to 15. An entry shows nx x ny blocks of 16 x 16 pixels: block (cx, cy)
// shows code (code & ~0xF) + ((code + cx) & 0xF) + 0x10 x cy, so a row of
// blocks wraps inside its row of 16 codes and each block row is 16 codes
// further. A flip mirrors the whole entry. The list ends at the first entry
// whose attribute has a high byte of 0xFF, so an entry of 16 x 16 blocks
// can't be written.

constexpr size_t kObjectEntryBytes = 8;
constexpr uint16_t kObjectPalette = 0x001F;
constexpr uint16_t kObjectFlipX = 0x0020;
constexpr uint16_t kObjectFlipY = 0x0040;
constexpr unsigned kObjectAcrossShift = 8;
constexpr unsigned kObjectDownShift = 12;
constexpr uint32_t kObjectMostBlocks = 16;  // blocks each way
constexpr uint32_t kObjectBlockPixels = 16;  // pixels a side of a block

// X and Y as the Frames file holds them: signed words. (Object RAM takes 9
// bits of each; the Frames file holds them from a frame's origin.)
struct ObjectEntry {
  int16_t x = 0, y = 0;
  uint16_t code = 0, attribute = 0;
};

// The attribute of a palette (0-31), the flips, and across x down blocks
// (1 to 16 each); bits beyond each field are dropped.
constexpr uint16_t MakeObjectAttribute(uint32_t palette, bool flip_x, bool flip_y, uint32_t across, uint32_t down) {
  return static_cast<uint16_t>((palette & kObjectPalette) | (flip_x ? kObjectFlipX : 0u) | (flip_y ? kObjectFlipY : 0u) |
                               ((across - 1) & 0xFu) << kObjectAcrossShift | ((down - 1) & 0xFu) << kObjectDownShift);
}

// The attribute's fields back.
constexpr uint32_t ObjectPaletteOf(uint16_t attribute) { return attribute & kObjectPalette; }
constexpr bool ObjectFlipsX(uint16_t attribute) { return (attribute & kObjectFlipX) != 0; }
constexpr bool ObjectFlipsY(uint16_t attribute) { return (attribute & kObjectFlipY) != 0; }
constexpr uint32_t ObjectAcrossOf(uint16_t attribute) { return (attribute >> kObjectAcrossShift & 0xFu) + 1; }
constexpr uint32_t ObjectDownOf(uint16_t attribute) { return (attribute >> kObjectDownShift & 0xFu) + 1; }

// The code block (cx, cy) of an entry at code shows: the column wraps
// inside its row of 16 codes.
constexpr uint32_t ObjectBlockCode(uint32_t code, uint32_t cx, uint32_t cy) {
  return (code & ~0xFu) + ((code + cx) & 0xFu) + 0x10u * cy;
}

// Where block column (or row) k of count lands in an entry that flips that
// way: the whole entry is mirrored, so at count - 1 - k, itself mirrored.
constexpr uint32_t ObjectBlockPlace(uint32_t k, uint32_t count, bool flip) { return flip ? count - 1 - k : k; }

// The X (or Y) of an entry mirrored about its frame's origin, as a game
// mirrors a frame at run time: the entry's far edge becomes its near one.
constexpr int32_t MirroredObjectPlace(int32_t x, uint32_t blocks) {
  return -x - static_cast<int32_t>(kObjectBlockPixels * blocks);
}

// The end marker: an attribute whose high byte is 0xFF ends the list.
constexpr bool EndsObjectList(uint16_t attribute) { return (attribute & 0xFF00u) == 0xFF00u; }

// The most block rows an entry across blocks wide can have and still be
// written: 16, or 15 when it is 16 across (16 x 16 would read as the end).
constexpr uint32_t MostObjectRows(uint32_t across) { return across == kObjectMostBlocks ? kObjectMostBlocks - 1 : kObjectMostBlocks; }

// The four words, big-endian, at at.
void StoreObjectEntry(uint8_t* at, const ObjectEntry& entry);
ObjectEntry LoadObjectEntry(const uint8_t* at);
