// SpriteCut --fit run as a user runs it: every frame drawn again from the
// Frames file, the Palettes and the ROM images the way the board draws
// objects (sprite_support.h) against what the fit says it drew, in at most
// K palettes with transparency kept pixel for pixel; sheets that fit come
// out as without --fit; the refusals of --fit and --dither.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <set>

#include "sprite_cutter/aseprite_sheet.h"
#include "common/file_input.h"
#include "board/rom_image_set.h"
#include "sprite_cutter/sprite_cut.h"
#include "tests/sprite_support.h"
#include "common/work_memory.h"

namespace {

constexpr size_t kImage = 524288;
// A reference rather than a copy: the vector is built in another source file, and a copy taken
// during start-up could come before it is filled.
const std::vector<std::string>& kOutputs = kSpriteCutOutputs;

// Zeroes the four images and leaves Palettes and Frames out, so a refusal can be checked both
// ways: the images unchanged, the other two files absent.
void WriteEmptyRoms(const TempFolder& folder) {
  for (int i = 0; i < 4; ++i) WriteBytes(folder / kOutputs[static_cast<size_t>(i)], Bytes(kImage, 0));
}

// Calls colour once a pixel, row by row from the top left, and appends RGBA bytes. For
// kFitTransparent it is alpha 0 that counts; the colour bytes are then just the low 24 bits of
// that value.
template <typename Colour>
RgbaPicture Paint(int width, int height, Colour colour) {
  RgbaPicture picture;
  picture.width = width, picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);  // 0xRRGGBB, or kFitTransparent
      picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                   static_cast<uint8_t>(c), static_cast<uint8_t>(c == kFitTransparent ? 0 : 255)});
    }
  }
  return picture;
}

// Four frames of 48 x 40, each a disc of painted colours (far more than 15
// in a block) on transparency, a different one in each frame.
RgbaPicture PaintedSheet() {
  return Paint(96, 80, [](int x, int y) {
    // Frames are numbered across and then down, so pixel 50,45 is in frame 1 + 2 = 3 at 2,5. The
    // disc has radius 17 about 20 + frame, 22 - frame: frame 0 spans 3 to 37 across and 5 to 39
    // down, and the later discs shift by up to 3 pixels yet stay inside 48 x 40.
    const int frame = x / 48 + 2 * (y / 40), fx = x % 48, fy = y % 40;
    const int dx = fx - 20 - frame, dy = fy - 22 + frame;
    if (dx * dx + dy * dy > 17 * 17) return kFitTransparent;
    return static_cast<uint32_t>((fx * 5 + fy * 3 + frame * 40) % 256) << 16 |
           static_cast<uint32_t>((fy * 6 + dx * dx / 3) % 256) << 8 | static_cast<uint32_t>((fx * fy + 30 * frame) % 256);
  });
}

// What SpriteCut says it drew, from the cut in this process.
SpriteResult CutInProcess(const std::string& path, const SpriteSettings& settings) {
  // The files hold codes, pens and palettes, while the test also needs the fitted pixels, which
  // are in the result's shown and shown_frames. The cut is therefore repeated here, with settings
  // that must match the command line.
  WorkspacePointer<RomImageSet> roms = MakeWorkspace<RomImageSet>();
  SpriteWorkspacePointer workspace = MakeSpriteWorkspace();
  ByteSource source;
  SpriteResult result;
  if (OpenFileSource(path.c_str(), source) != OpenResult::kOpened) {
    ADD_FAILURE() << "can't open " << path;
    return result;
  }
  std::string refusal;
  EXPECT_TRUE(CutSprites(source, "sheet.png", settings, *roms, *workspace, result, refusal)) << refusal;
  return result;
}

// One run of the test below. A frame_width of 0 leaves --frame off the command line. palette_base
// plus palettes may not pass 32; the case at base 24 with 8 palettes sits exactly on that limit.
struct FitCase {
  const char* name;
  std::string picture;  // a fixture under fixtures/, or "painted"
  int frame_width, frame_height;  // 0: the whole sheet one frame
  int origin_x, origin_y;
  uint32_t palettes;
  FitDither dither;
  uint32_t palette_base;
  bool tiles;
  std::string aseprite = "";  // an Aseprite description of the sheet, instead of the grid
};

// The painted sheet's frames trimmed, in the array form: each 48 x 40
// rectangle placed at 4,2 of a 56 x 44 frame, the origin from a slice.
const char* kTrimmedFrames = R"({"frames": [
  {"frame": {"x": 0, "y": 0, "w": 48, "h": 40}, "trimmed": true, "spriteSourceSize": {"x": 4, "y": 2, "w": 48, "h": 40},
   "sourceSize": {"w": 56, "h": 44}, "duration": 100},
  {"frame": {"x": 48, "y": 0, "w": 48, "h": 40}, "trimmed": true, "spriteSourceSize": {"x": 4, "y": 2, "w": 48, "h": 40},
   "sourceSize": {"w": 56, "h": 44}, "duration": 100},
  {"frame": {"x": 0, "y": 40, "w": 48, "h": 40}, "trimmed": true, "spriteSourceSize": {"x": 4, "y": 2, "w": 48, "h": 40},
   "sourceSize": {"w": 56, "h": 44}, "duration": 100},
  {"frame": {"x": 48, "y": 40, "w": 48, "h": 40}, "trimmed": true, "spriteSourceSize": {"x": 4, "y": 2, "w": 48, "h": 40},
   "sourceSize": {"w": 56, "h": 44}, "duration": 100}],
 "meta": {"slices": [{"name": "origin", "keys": [{"frame": 0, "bounds": {"x": 20, "y": 40, "w": 1, "h": 1},
   "pivot": {"x": 0, "y": 0}}]}]}})";

const char* DitherName(FitDither dither) {
  return dither == FitDither::kOrdered ? "ordered" : dither == FitDither::kDiffusion ? "diffusion" : "none";
}

// Three results are set side by side for a case: the files the program wrote, the same cut made in
// this process, and the sheet itself. The files must equal the in-process ones byte for byte, the
// frames drawn from the files must equal the fitted pixels, and their opaque places must be the
// sheet's. An ASSERT that fails ends the whole test, later cases included.
TEST(SpriteCutFit, TheBoardShowsWhatTheFitDrewInAtMostKPalettes) {
  const std::vector<FitCase> cases = {
      {"painted K3", "painted", 48, 40, 24, 40, 3, FitDither::kNone, 0, false},
      {"painted K5 tiles diffusion", "painted", 48, 40, 0, 0, 5, FitDither::kDiffusion, 4, true},
      {"painted whole K1 ordered", "painted", 0, 0, -8, 3, 1, FitDither::kOrdered, 0, false},
      {"flare K4", "fit/flare_grassland_crop.png", 32, 32, 16, 32, 4, FitDither::kNone, 0, false},
      {"pingus K8 whole", "fit/pingus_layer2_crop.png", 0, 0, 0, 0, 8, FitDither::kDiffusion, 24, false},
      {"painted trimmed K2", "painted", 0, 0, 0, 0, 2, FitDither::kNone, 0, false, kTrimmedFrames},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteEmptyRoms(folder);
    if (c.picture == "painted") {
      WritePng(folder / "sheet.png", PaintedSheet(), PngKind::kRgba);
    } else {
      WriteBytes(folder / "sheet.png", ReadBytes(std::string(FIXTURE_DIR) + "/" + c.picture));
    }
    // What is chosen here has to be set again in settings below, or the two cuts differ for
    // reasons that have nothing to do with the fit.
    std::vector<std::string> options = {"--fit", std::to_string(c.palettes), "--dither", DitherName(c.dither),
                                        "--palette-base", std::to_string(c.palette_base),
                                        "--origin", std::to_string(c.origin_x) + "," + std::to_string(c.origin_y)};
    if (c.frame_width > 0) options.push_back("--frame=" + std::to_string(c.frame_width) + "x" + std::to_string(c.frame_height));
    if (c.tiles) options.push_back("--layout=tiles");
    AsepriteSheet aseprite;
    if (!c.aseprite.empty()) {
      WriteBytes(folder / "sheet.json", Bytes(c.aseprite.begin(), c.aseprite.end()));
      options.push_back("--aseprite=sheet.json");
      std::string refusal;
      ASSERT_TRUE(ReadAsepriteSheet(reinterpret_cast<const uint8_t*>(c.aseprite.data()), c.aseprite.size(), "sheet.json",
                                    c.origin_x, c.origin_y, aseprite, refusal))
          << refusal;
    }
    const RunResult run = SpriteCut(folder, options, 64, "sheet.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Shows that the sheet really needed fitting; one that fits comes out as without --fit and
    // would prove little here.
    EXPECT_NE(run.output.find(" (colours fitted)\n"), std::string::npos) << run.output;

    SpriteSettings settings;
    settings.offset = 64;
    settings.layout = c.tiles ? SpriteLayout::kTiles : SpriteLayout::kBlocks;
    settings.colours.palette_base = c.palette_base;
    settings.frame_width = c.frame_width, settings.frame_height = c.frame_height;
    settings.origin_x = c.origin_x, settings.origin_y = c.origin_y;
    settings.fit.palettes = c.palettes;
    settings.fit.dither = c.dither;
    if (!c.aseprite.empty()) settings.listed_frames = &aseprite.frames;
    const SpriteResult drawn = CutInProcess(folder / "sheet.png", settings);
    ASSERT_TRUE(drawn.fitted);
    const Bytes palettes = ReadBytes(folder / kOutputs[4]);
    EXPECT_EQ(palettes, drawn.palette_file);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[5]), drawn.frames_file));
    // A palette is 16 words of 2 bytes, so K = 3 allows up to 96 bytes; using fewer palettes than
    // K is accepted.
    EXPECT_LE(palettes.size(), 32 * c.palettes);

    // Every entry names one palette; the frames it shows are what the fit drew.
    const RomFiles roms{ReadBytes(folder / kOutputs[0]), ReadBytes(folder / kOutputs[1]), ReadBytes(folder / kOutputs[2]),
                        ReadBytes(folder / kOutputs[3])};
    const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
    // The first code is 2 because the run starts at offset 64 and a 16 x 16 block of 4-bit pens
    // takes 128 bytes, 32 in each of the four images: 64 / 32 = 2. A lower code would mean an
    // entry showing blocks from before the offset.
    const std::vector<FramePixels> seen = DrawFrames(table, roms, palettes, c.palette_base, 2, nullptr);
    // The frames as the sheet describes them, and what the fit drew of each.
    RgbaPicture source = ReadPng(folder / "sheet.png");
    std::vector<SpriteFrame> frames = aseprite.frames;
    if (c.aseprite.empty()) {
      // A size of 0 stands for the whole sheet. The frames are listed row by row, four of them for
      // 96 x 80 in steps of 48 x 40, and the order matters because everything below pairs frames
      // by index.
      const int fw = c.frame_width > 0 ? c.frame_width : source.width, fh = c.frame_height > 0 ? c.frame_height : source.height;
      for (int y = 0; y + fh <= source.height; y += fh) {
        for (int x = 0; x + fw <= source.width; x += fw) {
          SpriteFrame frame;
          frame.x = x, frame.y = y, frame.width = fw, frame.height = fh;
          frame.origin_x = c.origin_x, frame.origin_y = c.origin_y;
          frames.push_back(frame);
        }
      }
    }
    ASSERT_EQ(drawn.shown_frames.size(), frames.size());
    std::vector<FramePixels> fitted;
    for (size_t f = 0; f < frames.size(); ++f) {
      // place.pixels is where this frame's pixels start in the one shared array drawn.shown, and
      // left and top place its rectangle within the frame. With left 3 and origin_x 24 the first
      // column is at -21, in the coordinates DrawFrames uses.
      const FittedFrame& place = drawn.shown_frames[f];
      FramePixels pixels;
      for (int y = 0; y < place.height; ++y) {
        for (int x = 0; x < place.width; ++x) {
          const uint16_t colour = drawn.shown[place.pixels + static_cast<size_t>(y * place.width + x)];
          if (colour != kShownTransparent) pixels[{place.left + x - frames[f].origin_x, place.top + y - frames[f].origin_y}] = colour;
        }
      }
      fitted.push_back(std::move(pixels));
    }
    EXPECT_EQ(FramesUnlike(seen, fitted), 0);

    // Transparency kept pixel for pixel: the board shows a pixel where the
    // sheet has one.
    const std::vector<uint16_t> view = BoardView(source);
    ASSERT_EQ(seen.size(), frames.size());
    for (size_t f = 0; f < seen.size(); ++f) {
      const SpriteFrame& d = frames[f];
      const FramePixels expected =
          SourceFrame(view, source.width, d.x, d.y, d.width, d.height, d.origin_x, d.origin_y, d.source_x, d.source_y);
      // Places alone are compared, since fitting changes colours. EXPECT_TRUE keeps a failure to
      // the two counts instead of printing the full sets of positions.
      std::set<std::pair<int32_t, int32_t>> shown_at, opaque_at;
      for (const auto& [at, colour] : seen[f]) shown_at.insert(at);
      for (const auto& [at, colour] : expected) opaque_at.insert(at);
      EXPECT_TRUE(shown_at == opaque_at) << "frame " << f << ": " << shown_at.size() << " pixels shown, "
                                         << opaque_at.size() << " opaque";
    }
  }
}

// Sheets whose blocks fit: with --fit K of at least the palettes they need,
// every byte written and every word said is the same as without --fit.
TEST(SpriteCutFit, SheetsThatFitComeOutAsWithoutFit) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string sheet;  // under examples/
  };
  const std::vector<Case> cases = {
      {"example walk", {"--aseprite", std::string(EXAMPLES_DIR) + "/sprite.json"}, "sprite.png"},
      {"example tiles", {"--aseprite", std::string(EXAMPLES_DIR) + "/sprite.json", "--layout", "tiles"}, "sprite.png"},
      {"ship", {"--transparent", "FF00FF"}, "ship.pcx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder plain_folder;
    WriteEmptyRoms(plain_folder);
    const std::string sheet = std::string(EXAMPLES_DIR) + "/" + c.sheet;
    const RunResult plain = SpriteCut(plain_folder, c.options, 0, sheet);
    ASSERT_EQ(plain.exit_status, 0) << plain.output;
    // Taken from the plain run, so this is the tightest K that must leave the sheet alone; 32,
    // tried next, is the largest K accepted.
    const uint32_t needed = static_cast<uint32_t>(ReadBytes(plain_folder / kOutputs[4]).size() / 32);
    for (uint32_t palettes : {needed, 32u}) {
      SCOPED_TRACE(palettes);
      TempFolder folder;
      WriteEmptyRoms(folder);
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--fit", std::to_string(palettes), "--dither", "diffusion"});
      const RunResult run = SpriteCut(folder, options, 0, sheet);
      EXPECT_EQ(run.output, plain.output);
      for (const std::string& name : kOutputs)
        EXPECT_TRUE(SameBytes(ReadBytes(folder / name), ReadBytes(plain_folder / name))) << name;
    }
  }
}

// Redrawn only past K: 2 palettes' worth of frames, in one when --fit 1.
TEST(SpriteCutFit, TooManyPalettesForKIsRedrawnInK) {
  TempFolder folder;
  WriteEmptyRoms(folder);
  WritePng(folder / "sheet.png", Paint(32, 16, [](int x, int y) {
             // k takes the 15 values 0 to 238 in steps of 17. Frame 0 has 15 reds and frame 1 has
             // 15 greens, with black in common, 29 colours in all: each frame fits a palette of
             // 15, both together don't.
             const uint32_t k = static_cast<uint32_t>((x + y) % 15) * 17;
             return x < 16 ? k << 16 : k << 8;
           }), PngKind::kRgba);
  const RunResult run = SpriteCut(folder, {"--frame=16x16", "--fit=1"}, 0, "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // One 16 x 16 block a frame gives an entry and a code each, and 2 codes at 32 bytes an image
  // move the offset from 0 to 64.
  EXPECT_EQ(run.output, "sheet.png: 2 frames, 2 entries (at most 1 a frame), 2 codes, 1 palette (colours fitted)\n"
                        "Next Offset = 64\n");
  EXPECT_EQ(ReadBytes(folder / kOutputs[4]).size(), 32u);
}

TEST(SpriteCutFit, TheSameFitGivesTheSameBytes) {
  std::vector<std::vector<Bytes>> outputs;
  for (int run = 0; run < 2; ++run) {
    TempFolder folder;
    WriteEmptyRoms(folder);
    WritePng(folder / "sheet.png", PaintedSheet(), PngKind::kRgba);
    ASSERT_EQ(SpriteCut(folder, {"--frame=48x40", "--fit=6", "--dither=diffusion"}, 0, "sheet.png").exit_status, 0);
    std::vector<Bytes> files;
    for (const std::string& name : kOutputs) files.push_back(ReadBytes(folder / name));
    outputs.push_back(files);
  }
  for (size_t i = 0; i < kOutputs.size(); ++i) EXPECT_TRUE(SameBytes(outputs[1][i], outputs[0][i])) << kOutputs[i];
}

// name becomes part of the test's name, so it must be unique and made of letters and digits;
// expected is the whole output, newline included, not a part to search for.
struct Refusal {
  const char* name;
  std::vector<std::string> options;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal; without it a failing parameter would be printed as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SpriteCutFitRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SpriteCutFitRefusal, OneLineAndNothingWritten) {
  const Refusal& c = GetParam();
  TempFolder folder;
  WriteEmptyRoms(folder);
  WritePng(folder / "sheet.png", PaintedSheet(), PngKind::kRgba);
  const RunResult run = SpriteCut(folder, c.options, 0, "sheet.png");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, c.expected);
  // The images are compared with zeros because they exist before the run; Palettes and Frames
  // don't, so their absence is enough.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[static_cast<size_t>(i)]), Bytes(kImage, 0)));
  EXPECT_FALSE(FileExists(folder / kOutputs[4]));
  EXPECT_FALSE(FileExists(folder / kOutputs[5]));
}

// FitZero and FitPast32 stand just outside the range 1 to 32. In FitPastPaletteBase 4 is in range,
// but base 30 leaves 32 - 30 = 2 palettes, the number the message ends on.
const Refusal kRefusals[] = {
    {"DitherWithoutFit", {"--dither=ordered"},
     "--dither goes with --fit: it tells how a sheet redrawn in fitted palettes places its colours.\n"},
    {"FitWithPaletteRows", {"--fit=4", "--palette-rows"},
     "--fit and --palette-rows don't go together: with palette rows the picture's own palettes are used.\n"},
    {"FitZero", {"--fit=0"}, "--fit must be a whole number from 1 to 32, not \"0\".\n"},
    {"FitPast32", {"--fit=33"}, "--fit must be a whole number from 1 to 32, not \"33\".\n"},
    {"FitPastPaletteBase", {"--fit=4", "--palette-base=30"},
     "--fit 4 asks for more palettes than the objects have from --palette-base 30, 2.\n"},
    {"UnknownDither", {"--fit=4", "--dither=floyd"}, "--dither must be none, ordered or diffusion, not \"floyd\".\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpriteCutFitRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// Without --fit, every block over 15 colours (on the grid at each frame's
// opaque pixels' top left) of the frames no placement fits is counted, and
// the option named; the first is frame 0's top left block, its opaque
// pixels starting at 3,5.
TEST(SpriteCutFitRefusal, CrowdedBlocksCountedAndFitNamed) {
  const RgbaPicture sheet = PaintedSheet();
  const std::vector<uint16_t> view = BoardView(sheet);
  size_t crowded = 0;
  for (int f = 0; f < 4; ++f) {
    const int fx = f % 2 * 48, fy = f / 2 * 40;
    int x0 = 48, y0 = 40, x1 = -1, y1 = -1;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 48; ++x) {
        if (view[static_cast<size_t>((fy + y) * 96 + fx + x)] == kSeeThrough) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    // Frame 0 spans 3 to 37 and 5 to 39, so its blocks start at 3, 19 and 35 across and at 5, 21
    // and 37 down: nine in all.
    for (int by = y0; by <= y1; by += 16) {
      for (int bx = x0; bx <= x1; bx += 16) {
        std::set<uint16_t> colours;
        // Blocks at the right and bottom edges are cut off at 48 x 40, or colours of a
        // neighbouring frame could be counted: the block at 35 would reach to 50.
        for (int y = by; y < std::min(by + 16, 40); ++y) {
          for (int x = bx; x < std::min(bx + 16, 48); ++x) {
            const uint16_t c = view[static_cast<size_t>((fy + y) * 96 + fx + x)];
            if (c != kSeeThrough) colours.insert(c);
          }
        }
        // The comparison adds 1 or 0. Exactly 15 colours still fit, as one of the 16 pens is
        // transparent.
        crowded += colours.size() > 15;
      }
    }
  }
  TempFolder folder;
  WriteEmptyRoms(folder);
  WritePng(folder / "sheet.png", sheet, PngKind::kRgba);
  const RunResult run = SpriteCut(folder, {"--frame=48x40"}, 0, "sheet.png");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            "Frame 0 of sheet.png (at pixel 0,0): the 16 x 16 block at pixel 3,5 of the sheet has more than 15 colours "
            "besides transparency, and no other placement of the blocks keeps each within 15, the first of " +
                std::to_string(crowded) + " blocks over 15 (--fit K redraws the picture in K palettes).\n");
  EXPECT_FALSE(FileExists(folder / kOutputs[4]));
}

}  // namespace
