// SceneCut --fit run as a user runs it on real pictures (crops of Debian game
// data in fixtures/fit) and on scenes that already fit: the scene rebuilt
// from what it writes, the way the board shows it, against what the fit says
// it drew; the error measured here in double precision from OKLab's own
// definition against a bound measured once; pictures that fit come out as
// without --fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <png.h>
#include <sstream>
#include <sys/resource.h>

#include "common/file_input.h"
#include "tests/oklab_error.h"
#include "board/rom_image_set.h"
#include "scene_cutter/scene_cut.h"
#include "tests/scene_support.h"
#include "common/work_memory.h"

namespace {

const std::vector<std::string> kOutputs = {"gfx1", "gfx2", "gfx3", "gfx4", "scene.pal", "scene.map"};

// A picture of fixtures/fit by name, or any fixture by its path under fixtures/.
std::string FitFixture(const std::string& name) {
  if (name.find('/') != std::string::npos) return std::string(FIXTURE_DIR) + "/" + name;
  return std::string(FIXTURE_DIR) + "/fit/" + name + ".png";
}

RunResult SceneCut(const TempFolder& folder, const std::vector<std::string>& options, int tile_size,
                   const std::string& picture) {
  std::vector<std::string> arguments = options;
  arguments.push_back(std::to_string(tile_size));
  arguments.push_back("0");
  arguments.push_back(picture);
  arguments.insert(arguments.end(), kOutputs.begin(), kOutputs.end());
  return RunProgram(SCENECUT_PATH, arguments, folder.path);
}

// The mean OKLab distance x 100 between the source's opaque pixels and the
// board's colours (v x 17) shown for them.
double MeanError(const RgbaPicture& source, const std::vector<uint16_t>& shown) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const uint8_t* p = source.pixels.data() + 4 * i;
    if (p[3] < 128) continue;
    const uint16_t c = shown[i];
    sum += OkLabDistance(OkLabOf(p[0], p[1], p[2]), OkLabOf((c >> 8 & 15) * 17.0, (c >> 4 & 15) * 17.0, (c & 15) * 17.0));
    ++count;
  }
  return count == 0 ? 0 : 100 * sum / static_cast<double>(count);
}

// What SceneCut says it drew, from the cut in this process.
SceneResult CutInProcess(const std::string& path, const SceneSettings& settings) {
  static RomImageSet roms;
  static WorkspacePointer<SceneWorkspace> workspace = MakeWorkspace<SceneWorkspace>();
  ByteSource source;
  SceneResult result;
  if (OpenFileSource(path.c_str(), source) != OpenResult::kOpened) {
    ADD_FAILURE() << "can't open " << path;
    return result;
  }
  std::string refusal;
  EXPECT_TRUE(CutScene(source, "in.png", settings, roms, *workspace, result, refusal)) << refusal;
  return result;
}

struct FitCase {
  const char* picture;
  int tile_size;
  uint32_t palettes;
  FitDither dither;
  std::vector<std::string> options;  // besides --fit and --dither
  uint32_t palette_base;
  bool pages;
};

const char* DitherName(FitDither dither) {
  return dither == FitDither::kOrdered ? "ordered" : dither == FitDither::kDiffusion ? "diffusion" : "none";
}

TEST(SceneCutFit, TheBoardShowsWhatTheFitDrewInAtMostKPalettes) {
  const std::vector<FitCase> cases = {
      {"flare_grassland_crop", 16, 4, FitDither::kNone, {}, 0, true},
      {"flare_grassland_crop", 16, 8, FitDither::kDiffusion, {"--palette-base", "24", "--format", "entries"}, 24, false},
      {"pingus_layer2_crop", 16, 2, FitDither::kOrdered, {}, 0, true},
      {"st_title_crop", 8, 3, FitDither::kDiffusion, {"--no-flip"}, 0, true},
      {"st_title_crop", 32, 5, FitDither::kOrdered, {}, 0, true},
      {"lb2_back1_crop", 16, 1, FitDither::kNone, {}, 0, true},
      // Every tile within 15 colours, but 3 palettes needed: redrawn in 2.
      {"scene/pillow_rgba.png", 16, 2, FitDither::kNone, {}, 0, true},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " K " + std::to_string(c.palettes) + " " + DitherName(c.dither) + " " +
                 std::to_string(c.tile_size));
    TempFolder folder;
    WriteBytes(folder / "in.png", ReadBytes(FitFixture(c.picture)));
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--fit", std::to_string(c.palettes), "--dither", DitherName(c.dither)});
    RunResult run = SceneCut(folder, options, c.tile_size, "in.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find(" (colours fitted)\n"), std::string::npos) << run.output;

    SceneSettings settings;
    settings.tile_size = c.tile_size;
    settings.fit.palettes = c.palettes;
    settings.fit.dither = c.dither;
    settings.colours.palette_base = c.palette_base;
    settings.format = c.pages ? MapFormat::kPages : MapFormat::kEntries;
    settings.colours.allow_flips = std::find(c.options.begin(), c.options.end(), "--no-flip") == c.options.end();
    const SceneResult drawn = CutInProcess(folder / "in.png", settings);
    ASSERT_TRUE(drawn.fitted);
    const SceneFiles files = ReadSceneFiles(folder, kOutputs);
    EXPECT_TRUE(SameBytes(files.palettes, drawn.palette_file));
    EXPECT_TRUE(SameBytes(files.map, drawn.map_file));
    EXPECT_LE(files.palettes.size(), 32 * c.palettes);

    const RgbaPicture source = ReadPng(folder / "in.png");
    const int columns = source.width / c.tile_size, rows = source.height / c.tile_size;
    // Every entry names one palette, so each cell is drawn within one.
    const BoardScene board = RebuildScene(files, c.tile_size, c.pages, columns, rows, c.palette_base, 0);
    EXPECT_EQ(CellsUnlike(board.pixels, drawn.shown, source.width, source.height, c.tile_size), 0);
    // Transparency is kept pixel for pixel.
    size_t moved = 0;
    for (size_t i = 0; i < board.pixels.size(); ++i) {
      moved += (source.pixels[4 * i + 3] < 128) != (board.pixels[i] == kSeeThrough);
    }
    EXPECT_EQ(moved, 0u);
  }
}

// fixtures/fit/bounds.tsv: picture, K, the error (mean OKLab distance x 100)
// measured once with --dither none, which a change to the fit must not
// exceed.
TEST(SceneCutFit, ErrorOnRealPicturesStaysWithinItsMeasuredBound) {
  std::ifstream bounds(std::string(FIXTURE_DIR) + "/fit/bounds.tsv");
  ASSERT_TRUE(bounds.good());
  std::string line;
  std::getline(bounds, line);
  size_t checked = 0;
  while (std::getline(bounds, line)) {
    std::istringstream fields(line);
    std::string picture;
    uint32_t palettes = 0;
    double bound = 0;
    ASSERT_TRUE(fields >> picture >> palettes >> bound) << line;
    SCOPED_TRACE(picture + " K " + std::to_string(palettes));
    TempFolder folder;
    WriteBytes(folder / "in.png", ReadBytes(FitFixture(picture)));
    RunResult run = SceneCut(folder, {"--fit", std::to_string(palettes)}, 16, "in.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const RgbaPicture source = ReadPng(folder / "in.png");
    const BoardScene board =
        RebuildScene(ReadSceneFiles(folder, kOutputs), 16, true, source.width / 16, source.height / 16, 0, 0);
    const double error = MeanError(source, board.pixels);
    EXPECT_LE(error, bound);
    std::printf("%s K %u: %.4f (bound %.4f)\n", picture.c_str(), palettes, error, bound);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// A dark purple night sky, as painted skies are: a gradient from sRGB
// 16,9,28 at the top to 62,34,76 at the bottom, broad soft clouds and
// grain (a fixed generator; enough that its tiles need the fit), 256 x 128.
RgbaPicture DarkPurpleSky() {
  RgbaPicture sky;
  sky.width = 256;
  sky.height = 128;
  sky.pixels.resize(static_cast<size_t>(sky.width) * static_cast<size_t>(sky.height) * 4);
  uint32_t state = 12345;
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  };
  for (int y = 0; y < sky.height; ++y) {
    for (int x = 0; x < sky.width; ++x) {
      const double t = y / static_cast<double>(sky.height - 1);
      const double cloud = 0.5 * std::sin(x / 23.0 + std::sin(y / 17.0)) * std::cos(y / 11.0 - x / 41.0);
      const double top[3] = {16, 9, 28}, bottom[3] = {62, 34, 76}, tint[3] = {8, -3, 10};
      uint8_t* p = sky.pixels.data() + 4 * (static_cast<size_t>(y) * static_cast<size_t>(sky.width) + static_cast<size_t>(x));
      for (int c = 0; c < 3; ++c) {
        const double v = (top[c] + (bottom[c] - top[c]) * t) * (1 + 0.5 * cloud) + tint[c] * cloud + 9.0 * noise();
        p[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      p[3] = 255;
    }
  }
  return sky;
}

// Dark colours (OKLab lightness under 0.4, chroma over 0.03) keep their
// hue: on average within 8 degrees, with at least 0.9 of their chroma. Each
// pixel in the board's colour nearest in plain OKLab turns this sky's hue by
// 9.9 degrees (slate grey and maroon for purple).
TEST(SceneCutFit, DarkColoursKeepTheirHue) {
  TempFolder folder;
  const RgbaPicture sky = DarkPurpleSky();
  WritePng(folder / "in.png", sky, PngKind::kRgb);
  // Rounded to the board's colours it needs 4 palettes: in fewer, it is fitted.
  for (const char* palettes : {"1", "2", "3"}) {
    SCOPED_TRACE(palettes);
    RunResult run = SceneCut(folder, {"--fit", palettes}, 16, "in.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    ASSERT_NE(run.output.find("(colours fitted)"), std::string::npos) << run.output;
    const BoardScene board =
        RebuildScene(ReadSceneFiles(folder, kOutputs), 16, true, sky.width / 16, sky.height / 16, 0, 0);
    double turned = 0, chroma = 0, kept = 0;
    size_t dark = 0;
    for (size_t i = 0; i < board.pixels.size(); ++i) {
      const uint8_t* p = sky.pixels.data() + 4 * i;
      const OkLab source = OkLabOf(p[0], p[1], p[2]);
      const double source_chroma = std::hypot(source.a, source.b);
      if (!(source.l < 0.4 && source_chroma > 0.03)) continue;
      const uint16_t c = board.pixels[i];
      const OkLab shown = OkLabOf((c >> 8 & 15) * 17.0, (c >> 4 & 15) * 17.0, (c & 15) * 17.0);
      double difference = std::fabs(std::atan2(source.b, source.a) - std::atan2(shown.b, shown.a));
      if (difference > std::numbers::pi) difference = 2 * std::numbers::pi - difference;
      turned += difference * 180 / std::numbers::pi;
      chroma += source_chroma;
      kept += std::hypot(shown.a, shown.b);
      ++dark;
    }
    ASSERT_GT(dark, board.pixels.size() / 2);
    EXPECT_LE(turned / static_cast<double>(dark), 8.0);
    EXPECT_GE(kept / chroma, 0.9);
    std::printf("K %s: dark hue turned %.2f degrees, chroma kept %.3f\n", palettes, turned / static_cast<double>(dark),
                kept / chroma);
  }
}

// A light diagonal gradient (blue to yellow to pink, 256 x 128) with three
// tiles of noise in a corner, which no palette holds (about a colour a
// pixel). Each gradient tile's pixels take 1 to 3 nearest board colours, and
// the nearest colours of all of them pack into 2 palettes: with 3 or more,
// every gradient pixel is shown in its nearest board colour, the noise
// fitted into the palettes left. Halving by the tiles' mean colours alone
// cut the ramp into stretches that left some tiles on a band's edge without
// one of their two colours (1585 to 1992 of the 32000 pixels, up to 2.7
// x 100 further from their colour than their nearest).
TEST(SceneCutFit, AGradientsTilesAreShownInTheirNearestColours) {
  RgbaPicture picture;
  picture.width = 256;
  picture.height = 128;
  picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
  uint32_t state = 7;
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  };
  auto in_noise = [](int x, int y) { return (y < 16 && x < 32) || (y < 32 && x < 16); };
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* p = picture.pixels.data() + 4 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x));
      const double t = (x + y) / static_cast<double>(picture.width + picture.height - 2);
      const double blue[3] = {120, 170, 230}, yellow[3] = {240, 230, 120}, pink[3] = {250, 160, 190};
      for (int c = 0; c < 3; ++c) {
        const double v = t < 0.5 ? blue[c] + (yellow[c] - blue[c]) * 2 * t : yellow[c] + (pink[c] - yellow[c]) * (2 * t - 1);
        p[c] = in_noise(x, y) ? noise() : static_cast<uint8_t>(std::lround(v));
      }
      p[3] = 255;
    }
  }
  TempFolder folder;
  WritePng(folder / "in.png", picture, PngKind::kRgb);
  std::vector<OkLab> board_colours(4096);
  for (uint32_t c = 0; c < 4096; ++c) board_colours[c] = OkLabOf((c >> 8 & 15) * 17.0, (c >> 4 & 15) * 17.0, (c & 15) * 17.0);
  std::map<uint32_t, double> nearest_of;  // each source colour's distance to its nearest board colour
  for (const char* palettes : {"3", "4", "6"}) {
    SCOPED_TRACE(palettes);
    RunResult run = SceneCut(folder, {"--fit", palettes}, 16, "in.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    ASSERT_NE(run.output.find("(colours fitted)"), std::string::npos) << run.output;
    const BoardScene board =
        RebuildScene(ReadSceneFiles(folder, kOutputs), 16, true, picture.width / 16, picture.height / 16, 0, 0);
    size_t further = 0;
    double worst = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (in_noise(x, y)) continue;
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x);
        const uint8_t* p = picture.pixels.data() + 4 * i;
        const OkLab source = OkLabOf(p[0], p[1], p[2]);
        const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        auto [known, added] = nearest_of.try_emplace(rgb, 1e9);
        if (added) {
          for (const OkLab& colour : board_colours) known->second = std::min(known->second, OkLabDistance(source, colour));
        }
        const double nearest = known->second;
        // The fit's integer OKLab may take the other of two colours at an equal distance.
        const double excess = OkLabDistance(source, board_colours[board.pixels[i]]) - nearest;
        worst = std::max(worst, excess);
        if (excess > 1e-4) ++further;
      }
    }
    EXPECT_EQ(further, 0u) << "the worst " << worst * 100 << " further (x 100) than its nearest board colour";
  }
}

// Scenes drawn in few palettes by real writers: with --fit K of at least the
// palettes they need, every byte written and every word said is the same as
// without --fit.
TEST(SceneCutFit, PicturesThatFitComeOutAsWithoutFit) {
  struct Case {
    const char* picture;  // under fixtures/
    int tile_size;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"scene/pillow_rgba.png", 16, {}},
      {"scene/imagemagick_rgba.png", 8, {"--format", "entries"}},
      {"scene/imagemagick_rgb_keyed.png", 32, {"--transparent", "FF00FF", "--palette-base", "3"}},
      {"png/pillow_8bit_200colours.png", 16, {}},  // refused alike: too many colours in a tile
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    TempFolder plain_folder;
    WriteBytes(plain_folder / "in.png", ReadBytes(std::string(FIXTURE_DIR) + "/" + c.picture));
    const RunResult plain = SceneCut(plain_folder, c.options, c.tile_size, "in.png");
    if (plain.exit_status != 0) {
      // Only pictures that don't fit are redrawn.
      TempFolder folder;
      WriteBytes(folder / "in.png", ReadBytes(std::string(FIXTURE_DIR) + "/" + c.picture));
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--fit", "4"});
      EXPECT_NE(SceneCut(folder, options, c.tile_size, "in.png").output.find("(colours fitted)"), std::string::npos);
      continue;
    }
    const SceneFiles expected = ReadSceneFiles(plain_folder, kOutputs);
    const uint32_t needed = static_cast<uint32_t>(expected.palettes.size() / 32);
    for (uint32_t palettes : {needed, 32u - (c.options.size() == 4 ? 3u : 0u)}) {
      SCOPED_TRACE(palettes);
      TempFolder folder;
      WriteBytes(folder / "in.png", ReadBytes(std::string(FIXTURE_DIR) + "/" + c.picture));
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--fit", std::to_string(palettes), "--dither", "diffusion"});
      const RunResult run = SceneCut(folder, options, c.tile_size, "in.png");
      EXPECT_EQ(run.output, plain.output);
      const SceneFiles files = ReadSceneFiles(folder, kOutputs);
      EXPECT_TRUE(SameBytes(files.palettes, expected.palettes));
      EXPECT_TRUE(SameBytes(files.map, expected.map));
      EXPECT_TRUE(SameBytes(files.roms.rom1, expected.roms.rom1)) << "Rom1";
      EXPECT_TRUE(SameBytes(files.roms.rom2, expected.roms.rom2)) << "Rom2";
      EXPECT_TRUE(SameBytes(files.roms.rom3, expected.roms.rom3)) << "Rom3";
      EXPECT_TRUE(SameBytes(files.roms.rom4, expected.roms.rom4)) << "Rom4";
    }
  }
}

// Past the most pixels a fit holds, a picture that fits is still cut, as
// without --fit.
TEST(SceneCutFit, ALargePictureThatFitsIsCutAsWithoutFit) {
  RgbaPicture picture;
  picture.width = 2048, picture.height = 1536;  // past 2048 x 1024
  picture.pixels.resize(2048 * 1536 * 4);
  for (size_t i = 0; i < 2048 * 1536; ++i) {
    const size_t x = i % 2048, y = i / 2048;
    picture.pixels[4 * i] = static_cast<uint8_t>(17 * ((x + y) % 15));
    picture.pixels[4 * i + 1] = static_cast<uint8_t>(17 * (y / 16 % 16));
    picture.pixels[4 * i + 2] = 0x33;
    picture.pixels[4 * i + 3] = 255;
  }
  std::vector<Bytes> outputs[2];
  std::string said[2];
  for (int fit = 0; fit < 2; ++fit) {
    TempFolder folder;
    WritePng(folder / "big.png", picture, PngKind::kRgba);
    const RunResult run = SceneCut(folder, fit == 1 ? std::vector<std::string>{"--fit", "32"} : std::vector<std::string>{},
                                   16, "big.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    said[fit] = run.output;
    for (const auto& name : kOutputs) outputs[fit].push_back(ReadBytes(folder / name));
  }
  EXPECT_EQ(said[1], said[0]);
  for (size_t i = 0; i < kOutputs.size(); ++i) EXPECT_TRUE(SameBytes(outputs[1][i], outputs[0][i])) << kOutputs[i];
}

// A picture of more tile colours than the fit chooses palettes from (every
// pixel its own, a few transparent): the tiles' colours are merged for the
// choosing, and the board still shows, pixel for pixel, what was drawn.
TEST(SceneCutFit, APictureOverTheColourBudgetIsShownAsDrawn) {
  constexpr uint32_t kWidth = 768, kHeight = 384;  // 294912 pixels, more than kFitColourBudget
  RgbaPicture picture;
  picture.width = kWidth, picture.height = kHeight;
  picture.pixels.resize(kWidth * kHeight * 4);
  std::vector<uint32_t> fit_pixels(kWidth * kHeight);
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const uint32_t colour = i * 2654435761u >> 8;
    const bool clear = i % kWidth < 16 && i / kWidth % 32 < 8;  // a corner of some tiles of the first column
    picture.pixels[4 * i] = static_cast<uint8_t>(colour >> 16);
    picture.pixels[4 * i + 1] = static_cast<uint8_t>(colour >> 8);
    picture.pixels[4 * i + 2] = static_cast<uint8_t>(colour);
    picture.pixels[4 * i + 3] = clear ? 0 : 255;
    fit_pixels[i] = clear ? kFitTransparent : colour & 0xFFFFFFu;
  }
  std::vector<uint16_t> counts;
  for (size_t band = 0; band < kHeight / 16; ++band) {
    CountTileColours(fit_pixels.data() + band * kWidth * 16, kWidth, 16, counts);
  }
  EXPECT_LT(TileColourCap(counts, 16, kFitColourBudget), 256u);

  TempFolder folder;
  WritePng(folder / "in.png", picture, PngKind::kRgba);
  const RunResult run = SceneCut(folder, {"--fit", "2", "--dither", "ordered"}, 16, "in.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  SceneSettings settings;
  settings.fit.palettes = 2;
  settings.fit.dither = FitDither::kOrdered;
  const SceneResult drawn = CutInProcess(folder / "in.png", settings);
  ASSERT_TRUE(drawn.fitted);
  const SceneFiles files = ReadSceneFiles(folder, kOutputs);
  EXPECT_TRUE(SameBytes(files.palettes, drawn.palette_file));
  EXPECT_TRUE(SameBytes(files.map, drawn.map_file));
  EXPECT_LE(files.palettes.size(), 32u * 2);
  const BoardScene board = RebuildScene(files, 16, true, kWidth / 16, kHeight / 16, 0, 0);
  EXPECT_EQ(CellsUnlike(board.pixels, drawn.shown, kWidth, kHeight, 16), 0);
  size_t moved = 0;
  for (size_t i = 0; i < board.pixels.size(); ++i) {
    moved += (picture.pixels[4 * i + 3] < 128) != (board.pixels[i] == kSeeThrough);
  }
  EXPECT_EQ(moved, 0u);
}

TEST(SceneCutFit, TheSameFitGivesTheSameBytes) {
  std::vector<std::map<std::string, Bytes>> outputs;
  for (int run = 0; run < 2; ++run) {
    TempFolder folder;
    WriteBytes(folder / "in.png", ReadBytes(FitFixture("flare_grassland_crop")));
    ASSERT_EQ(SceneCut(folder, {"--fit", "6", "--dither", "diffusion"}, 16, "in.png").exit_status, 0);
    std::map<std::string, Bytes> files;
    for (const auto& name : kOutputs) files[name] = ReadBytes(folder / name);
    outputs.push_back(files);
  }
  for (const auto& [name, bytes] : outputs[0]) EXPECT_TRUE(SameBytes(outputs[1][name], bytes)) << name;
}

// The largest picture fitted, 2048 x 1024, every pixel a colour of its own,
// in 8 x 8 tiles (the most tiles, and the largest stores): the tiles'
// colours, the redrawn keys and the stored tiles stay within 32 MiB.
TEST(SceneCutFit, TheLargestFitStaysWithin32MiB) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory would be counted";
  RgbaPicture picture;
  picture.width = 2048, picture.height = 1024;
  picture.pixels.resize(2048 * 1024 * 4);
  for (uint32_t i = 0; i < 2048 * 1024; ++i) {
    const uint32_t colour = i * 2654435761u >> 8;  // distinct for every pixel
    picture.pixels[4 * i] = static_cast<uint8_t>(colour >> 16);
    picture.pixels[4 * i + 1] = static_cast<uint8_t>(colour >> 8);
    picture.pixels[4 * i + 2] = static_cast<uint8_t>(colour);
    picture.pixels[4 * i + 3] = 255;
  }
  TempFolder folder;
  WritePng(folder / "big.png", picture, PngKind::kRgba);
  RunResult run = SceneCut(folder, {"--fit", "2"}, 8, "big.png");
  struct rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_LE(usage.ru_maxrss, 32 * 1024) << "KiB at the peak";
}

}  // namespace
