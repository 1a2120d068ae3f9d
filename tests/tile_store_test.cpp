// The cutters' flip-aware store (cutter/tile_store.h): pictures found again
// as they are or mirrored, a symmetric one in the orientation its cutter
// registers first, also after the store has grown.
#include <gtest/gtest.h>

#include <vector>

#include "cutter/tile_store.h"

namespace {

// A 4 x 2 picture of pens: row 0 is a b c d, row 1 is e f g h.
std::vector<uint8_t> Picture(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h) {
  return {a, b, c, d, e, f, g, h};
}

uint32_t Find(const TileStore<uint8_t>& store, const std::vector<uint8_t>& picture, uint32_t tag, uint32_t& flips) {
  flips = 99;
  return FindPicture(store, picture.data(), 4, 2, tag, HashPicture(picture.data(), 4, 2, tag), flips);
}

uint32_t Add(TileStore<uint8_t>& store, const std::vector<uint8_t>& picture, uint32_t tag) {
  return AddPicture(store, picture.data(), 4, 2, tag, HashPicture(picture.data(), 4, 2, tag));
}

TEST(TileStore, FindsEachOrientationWithItsFlips) {
  TileStore<uint8_t> store;
  StartTileStore(store, 4, true, FirstOrientation::kAsItIs);
  ASSERT_EQ(Add(store, Picture(1, 2, 3, 4, 5, 6, 7, 8), 0), 0u);
  uint32_t flips = 0;
  EXPECT_EQ(Find(store, Picture(1, 2, 3, 4, 5, 6, 7, 8), 0, flips), 0u);
  EXPECT_EQ(flips, 0u);
  EXPECT_EQ(Find(store, Picture(4, 3, 2, 1, 8, 7, 6, 5), 0, flips), 0u);
  EXPECT_EQ(flips, kFlipX);
  EXPECT_EQ(Find(store, Picture(5, 6, 7, 8, 1, 2, 3, 4), 0, flips), 0u);
  EXPECT_EQ(flips, kFlipY);
  EXPECT_EQ(Find(store, Picture(8, 7, 6, 5, 4, 3, 2, 1), 0, flips), 0u);
  EXPECT_EQ(flips, kFlipX | kFlipY);
  // Another tag, or another picture, is not in the store.
  EXPECT_EQ(Find(store, Picture(1, 2, 3, 4, 5, 6, 7, 8), 1, flips), kNotInStore);
  EXPECT_EQ(Find(store, Picture(1, 2, 3, 4, 5, 6, 7, 9), 0, flips), kNotInStore);

  StartTileStore(store, 4, false, FirstOrientation::kAsItIs);
  EXPECT_EQ(Find(store, Picture(1, 2, 3, 4, 5, 6, 7, 8), 0, flips), kNotInStore);
  ASSERT_EQ(Add(store, Picture(1, 2, 3, 4, 5, 6, 7, 8), 0), 0u);
  EXPECT_EQ(Find(store, Picture(4, 3, 2, 1, 8, 7, 6, 5), 0, flips), kNotInStore);
}

// A store of room for one picture given 42: the ones past the first make it
// grow, which must keep the order its pictures came in.
void ExpectFirstOrientationsFound(bool uniform, FirstOrientation first) {
  SCOPED_TRACE(uniform ? "pictures of one size" : "pictures of any size");
  TileStore<uint8_t> store;
  if (uniform) {
    StartUniformTileStore(store, 1, 4, 2, true, first);
  } else {
    StartTileStore(store, 1, true, first);
  }
  // Symmetric left to right and top to bottom: every orientation shows it.
  const std::vector<uint8_t> symmetric = Picture(1, 2, 2, 1, 1, 2, 2, 1);
  // Symmetric left to right only.
  const std::vector<uint8_t> mirrored = Picture(3, 4, 4, 3, 5, 6, 6, 5);
  ASSERT_EQ(Add(store, symmetric, 0), 0u);
  ASSERT_EQ(Add(store, mirrored, 0), 1u);
  for (uint8_t p = 0; p < 40; ++p) Add(store, Picture(9, p, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_GT(store.slots.size(), 16u);
  uint32_t flips = 0;
  const bool as_it_is = first == FirstOrientation::kAsItIs;
  EXPECT_EQ(Find(store, symmetric, 0, flips), 0u);
  EXPECT_EQ(flips, as_it_is ? 0u : kFlipX | kFlipY);
  EXPECT_EQ(Find(store, mirrored, 0, flips), 1u);
  EXPECT_EQ(flips, as_it_is ? 0u : kFlipX);
  EXPECT_EQ(Find(store, Picture(5, 6, 6, 5, 3, 4, 4, 3), 0, flips), 1u);
  EXPECT_EQ(flips, as_it_is ? kFlipY : kFlipX | kFlipY);
  for (uint8_t p = 0; p < 40; ++p) {
    EXPECT_EQ(Find(store, Picture(0, 0, 0, 0, 0, 0, p, 9), 0, flips), 2u + p);
    EXPECT_EQ(flips, kFlipX | kFlipY);
  }
  EXPECT_EQ(PictureCount(store), 42u);
  EXPECT_EQ(PicturePixels(store, 1)[4], 5);
}

TEST(TileStore, ASymmetricPictureIsFoundInTheFirstOrientationRegistered) {
  for (const bool uniform : {false, true}) {
    ExpectFirstOrientationsFound(uniform, FirstOrientation::kAsItIs);
    ExpectFirstOrientationsFound(uniform, FirstOrientation::kMirroredBothWays);
  }
}

}  // namespace
