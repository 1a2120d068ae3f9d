// The cores keep no work memory of their own: a cut run again in the same
// process, with the same workspace after another picture or with a fresh
// one, writes the same tiles, palettes and map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/file_input.h"
#include "tile_converter/picture_conversion.h"
#include "scene_cutter/scene_cut.h"
#include "tests/scene_support.h"
#include "common/work_memory.h"

namespace {

// The seed fixes the picture, so the same call gives the same pixels. Colour 2 is 80, 195, 34 and
// opaque; colour 5 gets alpha 0, which brings transparent pixels into the cut.
RgbaPicture RandomScene(int width, int height, uint32_t seed) {
  XorShiftRandom random{seed};
  RgbaPicture picture{width, height, Bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
  // Tiles of a few colours, some repeated, so that tiles are shared.
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint32_t colour = random.Next(6);
    picture.pixels[i] = static_cast<uint8_t>(colour * 40);
    picture.pixels[i + 1] = static_cast<uint8_t>(255 - colour * 30);
    picture.pixels[i + 2] = static_cast<uint8_t>(colour * 17);
    picture.pixels[i + 3] = colour == 5 ? 0 : 255;
  }
  return picture;
}

struct Cut {
  Bytes roms;  // the four images one after the other
  SceneResult result;
};

// The ROM images are made anew for each cut, so the workspace is the only memory a caller can
// carry from one cut to the next.
Cut CutFile(const std::string& path, int32_t tile_size, SceneWorkspace& workspace) {
  WorkspacePointer<RomImageSet> roms = MakeWorkspace<RomImageSet>();
  ByteSource source;
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(OpenFileSource(path.c_str(), source), OpenResult::kOpened);
  SceneSettings settings;
  settings.tile_size = tile_size;
  Cut cut;
  std::string refusal;
  EXPECT_TRUE(CutScene(source, path.c_str(), settings, *roms, workspace, cut.result, refusal)) << refusal;
  // Copies the four images as one run of bytes, since roms is released on return.
  cut.roms.assign(&roms->rom[0][0], &roms->rom[0][0] + sizeof roms->rom);
  return cut;
}

void ExpectSameCut(const Cut& a, const Cut& b, const char* what) {
  EXPECT_TRUE(SameBytes(a.roms, b.roms)) << what << ": the images";
  EXPECT_TRUE(SameBytes(a.result.palette_file, b.result.palette_file)) << what << ": the palettes";
  EXPECT_TRUE(SameBytes(a.result.map_file, b.result.map_file)) << what << ": the maps";
  EXPECT_EQ(a.result.tiles, b.result.tiles) << what;
}

// Cuts a, b and a again in one workspace, then a in a fresh one. Anything left over from b would
// make the second cut of a differ from the first.
TEST(Workspaces, SceneCutTwiceInOneProcessCutsTheSame) {
  TempFolder folder;
  for (int32_t tile_size : {8, 16}) {
    WritePng(folder / "a.png", RandomScene(96, 64, 7), PngKind::kRgba);
    WritePng(folder / "b.png", RandomScene(160, 32, 8), PngKind::kRgba);
    WorkspacePointer<SceneWorkspace> shared = MakeWorkspace<SceneWorkspace>();
    WorkspacePointer<SceneWorkspace> fresh = MakeWorkspace<SceneWorkspace>();
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(fresh, nullptr);
    const Cut first = CutFile(folder / "a.png", tile_size, *shared);
    const Cut other = CutFile(folder / "b.png", tile_size, *shared);
    const Cut again = CutFile(folder / "a.png", tile_size, *shared);
    const Cut alone = CutFile(folder / "a.png", tile_size, *fresh);
    // Guards against a comparison that proves nothing: the cut must find several tiles, and b must
    // give another map than a. The sizes help: at tile size 16, a has 6 x 4 places and b has 10 x
    // 2.
    EXPECT_GT(first.result.tiles, 1u);
    EXPECT_FALSE(first.result.map_file == other.result.map_file);
    ExpectSameCut(first, again, "after another picture");
    ExpectSameCut(first, alone, "with a fresh workspace");
  }
}

TEST(Workspaces, KelvaneConversionTwiceInOneProcessWritesTheSame) {
  TempFolder folder;
  // The band is the conversion's own.
  WorkspacePointer<RomImageSet> first = MakeWorkspace<RomImageSet>();
  WorkspacePointer<RomImageSet> second = MakeWorkspace<RomImageSet>();
  Bytes indices(64 * 32);
  XorShiftRandom random{3};
  // Kept below 16, so that each index has an entry in the palette written below.
  for (uint8_t& index : indices) index = static_cast<uint8_t>(random.Next(16));
  Bytes palette(16 * 3);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
  WriteIndexedPng(folder / "t.png", 64, 32, indices, palette, 16);
  for (RomImageSet* roms : {first.get(), second.get()}) {
    // Set back for each run, because ConvertPicture moves it past the tiles; the second run would
    // otherwise start at 256.
    int32_t offset = 0;
    PictureInfo info;
    std::string refusal;
    EXPECT_TRUE(ConvertPicture((folder / "t.png").c_str(), 16, offset, *roms, info, refusal)) << refusal;
    // 64 x 32 pixels are 4 x 2 tiles of 16 x 16. A tile is 256 pixels of 4 bits, 128 bytes over
    // four images, so 32 in each.
    EXPECT_EQ(offset, 8 * 32);
  }
  // Compares the images in full, so a stray write outside the first 256 bytes would show as well.
  EXPECT_EQ(std::memcmp(first->rom, second->rom, sizeof first->rom), 0);
}

}  // namespace
