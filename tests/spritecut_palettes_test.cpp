// SpriteCut on a sheet drawn from two palettes whose frames don't fit in
// one: the grids it cuts them on keep each block within one of the two, so
// the sheet takes two palettes, where the grid at each frame's opaque
// pixels' top left mixes them in every frame. Every frame is drawn again
// from the outputs the way the board draws objects (sprite_support.h).
#include <gtest/gtest.h>

#include <set>

#include "tests/sprite_support.h"

namespace {

constexpr size_t kImage = 524288;
const std::vector<std::string>& kOutputs = kSpriteCutOutputs;

// Two palettes of 15 board colours, no colour in both.
uint16_t ColourA(int k) { return static_cast<uint16_t>(0xF00 | (k % 15) << 4); }
uint16_t ColourB(int k) { return static_cast<uint16_t>(0x00F | (k % 15) << 8); }

// Frames of 64 x 48, each a picture of 48 x 32 at its own offset: palette
// A's colours left of column 16 + d and palette B's from there, d a few
// pixels and different in each frame. Both palettes are used whole in
// blocks far from the edge; near it each side has four colours of its
// palette (four others in each frame), so on the grid at the picture's top
// left the block across the edge holds eight colours of both palettes.
struct TwoPaletteFrame {
  int x, y, d;  // the picture's place in its frame, the edge's offset
};
constexpr int kFrameWidth = 64, kFrameHeight = 48, kPictureWidth = 48, kPictureHeight = 32;
const TwoPaletteFrame kTwoPaletteFrames[] = {{3, 5, 3}, {9, 2, 5}, {1, 11, 9}, {12, 7, 12}};

uint16_t TwoPalettePixel(int frame, int x, int y) {
  const int edge = 16 + kTwoPaletteFrames[frame].d;
  if (x < 16) return ColourA(x + y);
  if (x < edge) return ColourA(4 * frame + y % 4);
  if (x < 32) return ColourB(4 * frame + 2 + y % 4);
  return ColourB(x + y);
}

RgbaPicture TwoPaletteSheet() {
  RgbaPicture picture;
  const int frames = static_cast<int>(std::size(kTwoPaletteFrames));
  picture.width = kFrameWidth * frames, picture.height = kFrameHeight;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int f = x / kFrameWidth;
      const int px = x % kFrameWidth - kTwoPaletteFrames[f].x, py = y - kTwoPaletteFrames[f].y;
      const bool inside = px >= 0 && py >= 0 && px < kPictureWidth && py < kPictureHeight;
      const uint16_t c = inside ? TwoPalettePixel(f, px, py) : kSeeThrough;
      picture.pixels.insert(picture.pixels.end(),
                            {static_cast<uint8_t>((c >> 8 & 15) * 17), static_cast<uint8_t>((c >> 4 & 15) * 17),
                             static_cast<uint8_t>((c & 15) * 17), static_cast<uint8_t>(c == kSeeThrough ? 0 : 255)});
    }
  }
  return picture;
}

void WriteEmptyRoms(const TempFolder& folder) {
  for (int i = 0; i < 4; ++i) WriteBytes(folder / kOutputs[static_cast<size_t>(i)], Bytes(kImage, 0));
}

// The blocks, on the grid at each frame's picture's top left, whose colours
// come from both palettes.
int MixedBlocksOnThePlainGrid() {
  int mixed = 0;
  for (int f = 0; f < static_cast<int>(std::size(kTwoPaletteFrames)); ++f) {
    for (int bx = 0; bx < kPictureWidth; bx += 16) {
      for (int by = 0; by < kPictureHeight; by += 16) {
        std::set<bool> palettes;  // true: A
        for (int y = by; y < by + 16; ++y) {
          for (int x = bx; x < bx + 16; ++x) palettes.insert((TwoPalettePixel(f, x, y) & 0x00F) == 0);
        }
        mixed += palettes.size() == 2 ? 1 : 0;
      }
    }
  }
  return mixed;
}

void ExpectFramesAsDrawnInTwoPalettes(const TempFolder& folder, const RgbaPicture& sheet) {
  const Bytes palettes = ReadBytes(folder / kOutputs[4]);
  const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
  std::vector<uint32_t> codes;
  const RomFiles roms{ReadBytes(folder / kOutputs[0]), ReadBytes(folder / kOutputs[1]), ReadBytes(folder / kOutputs[2]),
                      ReadBytes(folder / kOutputs[3])};
  const std::vector<FramePixels> drawn = DrawFrames(table, roms, palettes, 0, 0, &codes);
  std::vector<FramePixels> expected;
  const std::vector<uint16_t> view = BoardView(sheet);
  for (int f = 0; f < static_cast<int>(std::size(kTwoPaletteFrames)); ++f) {
    expected.push_back(SourceFrame(view, sheet.width, f * kFrameWidth, 0, kFrameWidth, kFrameHeight, 0, 0));
  }
  EXPECT_EQ(FramesUnlike(drawn, expected), 0);
  // The entries show palettes 0 and 1 only: 30 colours take no fewer.
  std::set<uint32_t> palettes_used;
  for (const FramesEntry& entry : table.entries) palettes_used.insert(entry.attribute & 0x1F);
  EXPECT_EQ(palettes_used, (std::set<uint32_t>{0, 1}));
}

TEST(SpriteCutPalettes, FramesOffsetFromTwoPalettesTakeTwo) {
  // What the sheet is drawn to show: on the plain grid two blocks a frame mix them.
  ASSERT_EQ(MixedBlocksOnThePlainGrid(), 8);
  const RgbaPicture sheet = TwoPaletteSheet();
  TempFolder folder;
  WriteEmptyRoms(folder);
  WritePng(folder / "sheet.png", sheet, PngKind::kRgba);
  const RunResult run = SpriteCut(folder, {"--frame", "64x48"}, 0, "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find(", 2 palettes\n"), std::string::npos) << run.output;
  ExpectFramesAsDrawnInTwoPalettes(folder, sheet);
}

TEST(SpriteCutPalettes, WithFitTwoTheSheetIsCutAsItIsNotRedrawn) {
  const RgbaPicture sheet = TwoPaletteSheet();
  TempFolder folder;
  WriteEmptyRoms(folder);
  WritePng(folder / "sheet.png", sheet, PngKind::kRgba);
  const RunResult run = SpriteCut(folder, {"--frame", "64x48", "--fit", "2"}, 0, "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output.find("fitted"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(", 2 palettes"), std::string::npos) << run.output;
  ExpectFramesAsDrawnInTwoPalettes(folder, sheet);
}

}  // namespace
