/*
 * Keeps distinct pictures and a hash table of their orientations, so that a flipped copy is found
 * by its own hash alone. A store must be started before FindPicture or AddPicture, since both mask
 * hashes by the slot count. AddPicture appends the pixels and registers up to four orientations;
 * when the slots get crowded, the table is doubled and rebuilt from the stored pixels. The order
 * of registration decides which flips a symmetric picture is found with.
 */
#include "cutter/tile_store.h"

#include <cstring>

namespace {

size_t PixelCount(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// A power of two, so that size - 1 masks a hash to a slot: 600 gives 1024, and anything up to 16
// gives 16.
size_t NextPowerOfTwo(size_t at_least) {
  size_t size = 16;
  while (size < at_least) size *= 2;
  return size;
}

// Linear probing from the hash's slot. It ends only at an empty slot, so the table must never be
// full; FindPicture's misses rely on the same.
template <class Pixel>
void AddSlot(TileStore<Pixel>& store, uint32_t picture, uint32_t flips, uint32_t hash) {
  const size_t mask = store.slots.size() - 1;
  size_t slot = hash & mask;
  while (store.slots[slot] != 0) slot = (slot + 1) & mask;
  // The + 1 keeps picture 0 with no flips apart from an empty slot. Picture 4 mirrored both ways
  // is 5 | 3 << 30, or 0xC0000005.
  store.slots[slot] = (picture + 1) | flips << kSlotFlipShift;
  store.slot_hashes[slot] = hash;
  ++store.used;
}

// The orientations of a picture in the order they are registered.
template <class Pixel>
size_t OrientationOrder(const TileStore<Pixel>& store, uint32_t* order) {
  if (!store.allow_flips) {
    order[0] = 0;
    return 1;
  }
  // Equal orientations have equal hashes and share a probe path, so the one registered first is
  // met first. kMirroredBothWays gives the order 3, 2, 1, 0.
  for (uint32_t f = 0; f < 4; ++f) order[f] = store.first == FirstOrientation::kAsItIs ? f : 3 - f;
  return 4;
}

// Registers every orientation of picture (hash that of the picture as it is).
template <class Pixel>
void RegisterPicture(TileStore<Pixel>& store, uint32_t picture, uint32_t hash) {
  const StoredPicture stored = PictureRecord(store, picture);
  const Pixel* pixels = store.pixels.data() + stored.pixels;
  uint32_t order[4];
  const size_t count = OrientationOrder(store, order);
  store.flipped.resize(PixelCount(stored.width, stored.height));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t flips = order[i];
    uint32_t flipped_hash = hash;
    if (flips != 0) {
      FlipPicture(pixels, stored.width, stored.height, flips, store.flipped.data());
      flipped_hash = HashPicture(store.flipped.data(), stored.width, stored.height, stored.tag);
    }
    AddSlot(store, picture, flips, flipped_hash);
  }
}

// Twice the slots, every picture registered again in the order it came, so
// that a symmetric picture is found in the same orientation as before.
template <class Pixel>
void GrowSlots(TileStore<Pixel>& store) {
  const size_t slots = store.slots.size() * 2;
  // The hashes need no clearing: one is read only where its slot is taken.
  store.slots.assign(slots, 0);
  store.slot_hashes.reset(new uint32_t[slots]);
  store.used = 0;
  for (uint32_t p = 0; p < PictureCount(store); ++p) {
    const StoredPicture stored = PictureRecord(store, p);
    RegisterPicture(store, p, HashPicture(store.pixels.data() + stored.pixels, stored.width, stored.height, stored.tag));
  }
}

}  // namespace

template <class Pixel>
void StartTileStore(TileStore<Pixel>& store, size_t expected, bool allow_flips, FirstOrientation first) {
  store.allow_flips = allow_flips;
  store.first = first;
  store.pixels.clear();
  store.count = 0;
  store.pictures.clear();
  store.uniform = false;
  // Four orientations a picture, at most two thirds full.
  const size_t slots = NextPowerOfTwo(6 * expected);
  // slots still has its former size here, which the hash array is never shorter than, so this test
  // must come before the assign below.
  if (store.slot_hashes == nullptr || slots > store.slots.size()) store.slot_hashes.reset(new uint32_t[slots]);
  store.slots.assign(slots, 0);
  store.used = 0;
}

template <class Pixel>
void StartUniformTileStore(TileStore<Pixel>& store, size_t expected, int32_t width, int32_t height, bool allow_flips,
                           FirstOrientation first) {
  // This call clears uniform, so the uniform fields are set after it.
  StartTileStore(store, expected, allow_flips, first);
  store.uniform = true;
  store.uniform_picture = StoredPicture{0, width, height, 0};
  store.pixels.reserve(expected * PixelCount(width, height));
}

// The two buffers must not overlap. With both flips and 8 x 8 pixels, pixel 0 of row 0 comes from
// pixel 7 of row 7.
template <class Pixel>
void FlipPicture(const Pixel* pixels, int32_t width, int32_t height, uint32_t flips, Pixel* flipped) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  for (size_t y = 0; y < h; ++y) {
    const Pixel* from = pixels + ((flips & kFlipY) != 0 ? h - 1 - y : y) * w;
    Pixel* to = flipped + y * w;
    if ((flips & kFlipX) == 0) {
      std::memcpy(to, from, w * sizeof(Pixel));
    } else {
      for (size_t x = 0; x < w; ++x) to[x] = from[w - 1 - x];
    }
  }
}

template <class Pixel>
uint32_t AddPicture(TileStore<Pixel>& store, const Pixel* pixels, int32_t width, int32_t height, uint32_t tag,
                    uint32_t hash) {
  const uint32_t picture = store.count++;
  // The record takes the offset before the insert moves the end. pixels must not point into the
  // store's own pixels, which the insert may move.
  if (!store.uniform) store.pictures.push_back(StoredPicture{store.pixels.size(), width, height, tag});
  store.pixels.insert(store.pixels.end(), pixels, pixels + PixelCount(width, height));
  if ((store.used + 4) * 3 > store.slots.size() * 2) GrowSlots(store);
  RegisterPicture(store, picture, hash);
  return picture;
}

// The bodies are in this file alone, so another Pixel type needs its lines both here and among the
// header's extern templates.
template void StartTileStore(TileStore<uint8_t>&, size_t, bool, FirstOrientation);
template void StartTileStore(TileStore<uint16_t>&, size_t, bool, FirstOrientation);
template void StartUniformTileStore(TileStore<uint8_t>&, size_t, int32_t, int32_t, bool, FirstOrientation);
template void StartUniformTileStore(TileStore<uint16_t>&, size_t, int32_t, int32_t, bool, FirstOrientation);
template void FlipPicture(const uint8_t*, int32_t, int32_t, uint32_t, uint8_t*);
template void FlipPicture(const uint16_t*, int32_t, int32_t, uint32_t, uint16_t*);
template uint32_t AddPicture(TileStore<uint8_t>&, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t);
template uint32_t AddPicture(TileStore<uint16_t>&, const uint16_t*, int32_t, int32_t, uint32_t, uint32_t);
