// Every kept fuzz input (the seed corpus and each past finding) run through
// what its fuzz target runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_entries.h"
#include "test_support.h"

namespace {

struct Target {
  const char* name;
  void (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"fuzz_pcx_any", FuzzPcxPicture_AsGiven},
    {"fuzz_pcx_planar16", FuzzPcxPicture_Planar16},
    {"fuzz_pcx_packed16", FuzzPcxPicture_Packed16},
    {"fuzz_pcx_indexed256", FuzzPcxPicture_Indexed256},
    {"fuzz_png", FuzzPngPicture},
    {"fuzz_tile_conversion", FuzzTileConversion},
    {"fuzz_map_conversion", FuzzMapConversion},
    {"fuzz_tmx_map", FuzzTmxMap},
    {"fuzz_json_map", FuzzJsonMap},
    {"fuzz_tsx_tileset", FuzzTsxTileset},
    {"fuzz_json_tileset", FuzzJsonTileset},
    {"fuzz_rom_split", FuzzRomSplit},
    {"fuzz_tile_map_view", FuzzTileMapView},
    {"fuzz_layer_view", FuzzLayerView},
    {"fuzz_scene_cut", FuzzSceneCut},
    {"fuzz_scene_fit", FuzzSceneFit},
};

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  size_t inputs = 0;
  for (const auto& target : kTargets) {
    for (const char* kind : {"corpus", "regressions"}) {
      std::filesystem::path folder = std::filesystem::path(FUZZ_DIR) / kind / target.name;
      if (!std::filesystem::exists(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        Bytes input = ReadBytes(entry.path().string());
        target.entry(input.data(), input.size());
        ++inputs;
      }
    }
  }
  EXPECT_GT(inputs, 0u);
}

}  // namespace
