#include "cutter/tile_store.h"

#include <cstring>

namespace {

size_t PixelCount(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

size_t NextPowerOfTwo(size_t at_least) {
  size_t size = 16;
  while (size < at_least) size *= 2;
  return size;
}

template <class Pixel>
void AddSlot(TileStore<Pixel>& store, uint32_t picture, uint32_t flips, uint32_t hash) {
  const size_t mask = store.slots.size() - 1;
  size_t slot = hash & mask;
  while (store.slots[slot] != 0) slot = (slot + 1) & mask;
  store.slots[slot] = static_cast<uint64_t>(hash) << 32 | ((picture + 1) | flips << kSlotFlipShift);
  ++store.used;
}

// The orientations of a picture in the order they are registered.
template <class Pixel>
size_t OrientationOrder(const TileStore<Pixel>& store, uint32_t* order) {
  if (!store.allow_flips) {
    order[0] = 0;
    return 1;
  }
  for (uint32_t f = 0; f < 4; ++f) order[f] = store.first == FirstOrientation::kAsItIs ? f : 3 - f;
  return 4;
}

// Registers every orientation of picture (hash that of the picture as it is).
template <class Pixel>
void RegisterPicture(TileStore<Pixel>& store, uint32_t picture, uint32_t hash) {
  const StoredPicture& stored = store.pictures[picture];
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
  store.slots.assign(slots, 0);
  store.used = 0;
  for (uint32_t p = 0; p < PictureCount(store); ++p) {
    const StoredPicture& stored = store.pictures[p];
    RegisterPicture(store, p, HashPicture(store.pixels.data() + stored.pixels, stored.width, stored.height, stored.tag));
  }
}

}  // namespace

template <class Pixel>
void StartTileStore(TileStore<Pixel>& store, size_t expected, size_t expected_pixels, bool allow_flips,
                    FirstOrientation first) {
  store.allow_flips = allow_flips;
  store.first = first;
  store.pixels.clear();
  store.pixels.reserve(expected * expected_pixels);
  store.pictures.clear();
  store.pictures.reserve(expected);
  // Four orientations a picture, at most two thirds full.
  const size_t slots = NextPowerOfTwo(6 * expected);
  store.slots.assign(slots, 0);
  store.used = 0;
}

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
  const uint32_t picture = PictureCount(store);
  StoredPicture stored;
  stored.pixels = store.pixels.size();
  stored.width = width, stored.height = height, stored.tag = tag;
  store.pixels.insert(store.pixels.end(), pixels, pixels + PixelCount(width, height));
  store.pictures.push_back(stored);
  if ((store.used + 4) * 3 > store.slots.size() * 2) GrowSlots(store);
  RegisterPicture(store, picture, hash);
  return picture;
}

template void StartTileStore(TileStore<uint8_t>&, size_t, size_t, bool, FirstOrientation);
template void StartTileStore(TileStore<uint16_t>&, size_t, size_t, bool, FirstOrientation);
template void FlipPicture(const uint8_t*, int32_t, int32_t, uint32_t, uint8_t*);
template void FlipPicture(const uint16_t*, int32_t, int32_t, uint32_t, uint16_t*);
template uint32_t AddPicture(TileStore<uint8_t>&, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t);
template uint32_t AddPicture(TileStore<uint16_t>&, const uint16_t*, int32_t, int32_t, uint32_t, uint32_t);
