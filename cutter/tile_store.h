#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// One flip-aware store of distinct pictures for the cutters: SceneCut's
// tiles (16-bit keys) and SpriteCut's entries (8-bit pens). Each picture is
// kept once, with its size and a tag (pictures of different tags are never
// the same: SpriteCut's palettes), and found again as it is or, with flips
// allowed, mirrored left to right, top to bottom or both, through an
// open-addressing table of the hashes of its orientations: a lookup costs
// one probe sequence whatever the flip.

constexpr uint32_t kFlipX = 1;
constexpr uint32_t kFlipY = 2;
constexpr uint32_t kNotInStore = UINT32_MAX;
constexpr unsigned kSlotFlipShift = 30;
constexpr uint32_t kSlotPictureMask = (1u << kSlotFlipShift) - 1;

// A picture that looks the same in two orientations (a symmetric one) is
// found in the first registered: SceneCut registers a tile as it is first,
// then mirrored left to right, top to bottom and both; SpriteCut an entry in
// the opposite order, so that its Frames files stay as they have been.
enum class FirstOrientation { kAsItIs, kMirroredBothWays };

struct StoredPicture {
  size_t pixels = 0;  // its first pixel in the store's pixels
  int32_t width = 0, height = 0;
  uint32_t tag = 0;
};

template <class Pixel>
struct TileStore {
  bool allow_flips = true;
  FirstOrientation first = FirstOrientation::kAsItIs;
  std::vector<Pixel> pixels;  // each picture row after row
  uint32_t count = 0;         // pictures
  // A record of each picture, or with uniform set (pictures all of one size
  // and tag 0, SceneCut's tiles) none: picture n is then at n x its pixels.
  std::vector<StoredPicture> pictures;
  bool uniform = false;
  StoredPicture uniform_picture;
  // Each slot: picture + 1 | flips << 30 of an orientation, 0 for an empty
  // slot; and the orientation's hash, which only a taken slot sets (so that
  // starting the store clears the slots alone).
  std::vector<uint32_t> slots;
  std::unique_ptr<uint32_t[]> slot_hashes;
  size_t used = 0;  // slots taken
  std::vector<Pixel> flipped;         // scratch: one orientation
};

// Empties the store, keeping its memory, for pictures of any size and tag.
// With room for expected pictures the store never grows while it holds that
// many; past them it grows (slots at most two thirds full).
template <class Pixel>
void StartTileStore(TileStore<Pixel>& store, size_t expected, bool allow_flips, FirstOrientation first);
// The same for pictures all of width x height pixels and tag 0, of which the
// store keeps no record but their pixels.
template <class Pixel>
void StartUniformTileStore(TileStore<Pixel>& store, size_t expected, int32_t width, int32_t height, bool allow_flips,
                           FirstOrientation first);

// The record of picture n.
template <class Pixel>
StoredPicture PictureRecord(const TileStore<Pixel>& store, uint32_t picture) {
  if (!store.uniform) return store.pictures[picture];
  StoredPicture stored = store.uniform_picture;
  stored.pixels = static_cast<size_t>(picture) * static_cast<size_t>(stored.width) * static_cast<size_t>(stored.height);
  return stored;
}

// A hash of count bytes from seed, 8 bytes a step.
inline uint64_t HashBytes(const void* bytes, size_t count, uint64_t seed) {
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ seed;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  for (; i < count; ++i) hash = (hash ^ from[i]) * 0x100000001B3ull;
  return hash ^ (hash >> 29);
}

// The hash the store finds a picture of width x height pixels (row after
// row) and tag by. (Here and FindPicture below, so that a cutter's loop
// over its cells inlines them.)
template <class Pixel>
uint32_t HashPicture(const Pixel* pixels, int32_t width, int32_t height, uint32_t tag) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(Pixel);
  return static_cast<uint32_t>(
      HashBytes(pixels, count, static_cast<uint64_t>(width) << 40 ^ static_cast<uint64_t>(height) << 20 ^ tag));
}

// The picture mirrored by flips (kFlipX, kFlipY) into flipped.
template <class Pixel>
void FlipPicture(const Pixel* pixels, int32_t width, int32_t height, uint32_t flips, Pixel* flipped);

// Whether pixels is picture flipped by flips, compared in place, a row at a
// time.
template <class Pixel>
bool EqualsFlipped(const Pixel* pixels, const Pixel* picture, int32_t width, int32_t height, uint32_t flips) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (flips == 0) return std::memcmp(pixels, picture, w * h * sizeof(Pixel)) == 0;
  for (size_t y = 0; y < h; ++y) {
    const Pixel* row = picture + ((flips & kFlipY) != 0 ? h - 1 - y : y) * w;
    const Pixel* pixel_row = pixels + y * w;
    if ((flips & kFlipX) == 0) {
      if (std::memcmp(pixel_row, row, w * sizeof(Pixel)) != 0) return false;
      continue;
    }
    uint32_t differs = 0;
    for (size_t x = 0; x < w; ++x) differs |= static_cast<uint32_t>(pixel_row[x] ^ row[w - 1 - x]);
    if (differs != 0) return false;
  }
  return true;
}

// The stored picture that pixels (of hash HashPicture) is, and the flips
// that show it so; kNotInStore when there is none.
template <class Pixel>
uint32_t FindPicture(const TileStore<Pixel>& store, const Pixel* pixels, int32_t width, int32_t height, uint32_t tag,
                     uint32_t hash, uint32_t& flips) {
  const size_t mask = store.slots.size() - 1;
  const uint32_t* slots = store.slots.data();
  const uint32_t* slot_hashes = store.slot_hashes.get();
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = slots[slot];
    if (held == 0) return kNotInStore;
    if (slot_hashes[slot] != hash) continue;
    const uint32_t picture = (held & kSlotPictureMask) - 1;
    const StoredPicture stored = PictureRecord(store, picture);
    if (stored.width != width || stored.height != height || stored.tag != tag) continue;
    const uint32_t orientation = held >> kSlotFlipShift;
    if (EqualsFlipped(pixels, store.pixels.data() + stored.pixels, width, height, orientation)) {
      flips = orientation;
      return picture;
    }
  }
}

// Keeps a picture that is not in the store (hash as above): its number,
// counted from 0.
template <class Pixel>
uint32_t AddPicture(TileStore<Pixel>& store, const Pixel* pixels, int32_t width, int32_t height, uint32_t tag,
                    uint32_t hash);

template <class Pixel>
uint32_t PictureCount(const TileStore<Pixel>& store) {
  return store.count;
}
template <class Pixel>
const Pixel* PicturePixels(const TileStore<Pixel>& store, uint32_t picture) {
  return store.pixels.data() + PictureRecord(store, picture).pixels;
}

extern template void StartTileStore(TileStore<uint8_t>&, size_t, bool, FirstOrientation);
extern template void StartTileStore(TileStore<uint16_t>&, size_t, bool, FirstOrientation);
extern template void StartUniformTileStore(TileStore<uint8_t>&, size_t, int32_t, int32_t, bool, FirstOrientation);
extern template void StartUniformTileStore(TileStore<uint16_t>&, size_t, int32_t, int32_t, bool, FirstOrientation);
extern template void FlipPicture(const uint8_t*, int32_t, int32_t, uint32_t, uint8_t*);
extern template void FlipPicture(const uint16_t*, int32_t, int32_t, uint32_t, uint16_t*);
extern template uint32_t AddPicture(TileStore<uint8_t>&, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t);
extern template uint32_t AddPicture(TileStore<uint16_t>&, const uint16_t*, int32_t, int32_t, uint32_t, uint32_t);
