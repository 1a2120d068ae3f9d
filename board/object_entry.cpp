/*
 * Packs an object entry into its 8 bytes and unpacks it, by shifts, so the byte order doesn't
 * depend on the host.
 */
#include "board/object_entry.h"

namespace {

void StoreWord(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word >> 8);
  at[1] = static_cast<uint8_t>(word);
}

uint16_t LoadWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

void StoreObjectEntry(uint8_t* at, const ObjectEntry& entry) {
  StoreWord(at, static_cast<uint16_t>(entry.x));
  StoreWord(at + 2, static_cast<uint16_t>(entry.y));
  StoreWord(at + 4, entry.code);
  StoreWord(at + 6, entry.attribute);
}

ObjectEntry LoadObjectEntry(const uint8_t* at) {
  ObjectEntry entry;
  // The cast restores the sign: -16 is stored as FF F0 and comes back as -16.
  entry.x = static_cast<int16_t>(LoadWord(at));
  entry.y = static_cast<int16_t>(LoadWord(at + 2));
  entry.code = LoadWord(at + 4);
  entry.attribute = LoadWord(at + 6);
  return entry;
}
