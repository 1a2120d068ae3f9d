// Every kept fuzz input (the seed corpus and each past finding) run through
// what its fuzz target runs. Each target has both folders, its corpus never
// empty; a regressions folder without findings holds only a hidden .keep
// file, so that a folder lost or misnamed fails instead of running nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fuzz/fuzz_entries.h"
#include "tests/test_support.h"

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
    {"fuzz_sound_reader", FuzzSoundReader},
    {"fuzz_scene_fit", FuzzSceneFit},
    {"fuzz_sprite_cut", FuzzSpriteCut},
    {"fuzz_aseprite_sheet", FuzzAsepriteSheet},
    {"fuzz_vgm_reader", FuzzVgmReader},
    {"fuzz_manifest", FuzzManifest},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzRegressions : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputRunsCleanly) {
  const Target& target = GetParam();
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path folder = std::filesystem::path(FUZZ_DIR) / kind / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " is missing";
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string()[0] == '.') continue;
      SCOPED_TRACE(entry.path().string());
      Bytes input = ReadBytes(entry.path().string());
      target.entry(input.data(), input.size());
      ++inputs;
    }
    if (std::string(kind) == "corpus") {
      EXPECT_GT(inputs, 0u) << folder << " holds no seed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzRegressions, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& param) { return std::string(param.param.name); });

// Every folder of kept inputs belongs to a target above.
TEST(FuzzRegressionFolders, EachNamesATarget) {
  for (const char* kind : {"corpus", "regressions"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FUZZ_DIR) / kind)) {
      const std::string name = entry.path().filename().string();
      bool known = false;
      for (const auto& target : kTargets) known = known || name == target.name;
      EXPECT_TRUE(known) << entry.path() << " is no fuzz target's folder";
    }
  }
}

}  // namespace
