#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/board_decoder.h"
#include "tests/test_support.h"
#include "common/xorshift_random.h"

// Pictures for SceneCut's tests, and the scene rebuilt from what SceneCut
// writes the way the board shows it, written from the board's own rules
// (the scan order of a page, the entry and attribute words, pen 15
// transparent, colour n x 0x11) rather than from SceneCut's code.

struct RgbaPicture {
  int width = 0, height = 0;
  Bytes pixels;  // red, green, blue, alpha
};

RgbaPicture ReadPam(const std::string& path);
// A PNG as libpng's simplified reader gives it, RGBA (a failure is a test failure).
RgbaPicture ReadPng(const std::string& path);

// Written by libpng's own simplified writer: RGBA, RGB or grey (+ alpha)
// from the first channels, or indexed with a palette of 3 x entries bytes.
enum class PngKind { kRgba, kRgb, kGrey, kGreyAlpha };
void WritePng(const std::string& path, const RgbaPicture& picture, PngKind kind);
void WriteIndexedPng(const std::string& path, int width, int height, const Bytes& indices, const Bytes& palette,
                     int entries);

// What a user sees of a picture on the board: 0xRGB rounded from 8 bits by
// (c + 8) / 17, or kSeeThrough where alpha is below 128 or the colour is
// the key colour (0xRRGGBB, if key_colour is set).
constexpr uint16_t kSeeThrough = 0xFFFF;
std::vector<uint16_t> BoardView(const RgbaPicture& picture, bool has_key = false, uint32_t key_colour = 0);

struct SceneFiles {
  RomFiles roms;
  Bytes palettes;
  Bytes map;
};
SceneFiles ReadSceneFiles(const TempFolder& folder, const std::vector<std::string>& names);

// The scene as the board shows it: width x height pixels from the Map of
// columns x rows cells (pages, or one entry a cell), the palettes from
// palette_base on. Each entry's flaw (a palette outside the file, priority
// bits set, a code before first_code) is a test failure.
struct BoardScene {
  std::vector<uint16_t> pixels;         // 0xRGB or kSeeThrough
  std::vector<uint32_t> codes_used;     // every code an entry names, sorted, once each
  bool padding_see_through = true;      // every cell of the pages past the picture shows pen 15
};
BoardScene RebuildScene(const SceneFiles& files, int tile_size, bool pages, int columns, int rows,
                        uint32_t palette_base, uint32_t first_code);

// Cells that differ, reported as test failures (the first few).
int CellsUnlike(const std::vector<uint16_t>& seen, const std::vector<uint16_t>& expected, int width, int height,
                int tile_size);

// Distinct tiles of the expected view up to flips (for 8 x 8, of even and of
// odd columns separately): the most tiles a cut may store, blank aside.
size_t DistinctTilesUpToFlips(const std::vector<uint16_t>& view, int width, int height, int tile_size,
                              bool flips);

// SceneCut run in a test's folder as a user runs it: options, TileSize,
// Offset, the picture, then the outputs kSceneOutputs (gfx1 to gfx4,
// scene.pal, scene.map).
extern const std::vector<std::string> kSceneOutputs;
inline const std::string kSceneCutUsage =
    "Command syntax is: SceneCut [options] TileSize Offset Picture Rom1 Rom2 Rom3 Rom4 Palettes Map\n";
RunResult RunSceneCut(const TempFolder& folder, const std::vector<std::string>& options, int tile_size, int offset,
                      const std::string& picture);
// ROM images of a pattern of their own (PatternBytes, seeds 40 to 43) in
// gfx1 to gfx4, to see what a run keeps of them.
void WriteOldSceneRoms(const TempFolder& folder);
