// Runs that share output files: started at once they take turns, so none
// loses another's update and no set of outputs is mixed; outputs that are
// symbolic links stay links. Every check is by content, never by time.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/board_decoder.h"
#include "tests/test_support.h"

namespace {

// Size in bytes of one full ROM image and also of one whole program image, 512 KiB. The programs
// made for the splitting test and the patterned gfx files share it.
constexpr size_t kImage = 524288;
// A quarter of kImage: a program is cut into two halves, and each half into its odd and even
// bytes, so 524288 / 4 = 131072 bytes go to each of the four files.
constexpr size_t kSplitImage = 131072;

// A 32 x 32 picture of its own for run n.
Bytes PictureOfRun(int n, Bytes& pixels) {
  // Callers may pass a buffer that already holds a picture, as the link test does when it makes
  // the same one twice, so old pixels must go first.
  pixels.clear();
  // Values wrap at 16, so run n and run n + 16 would get the same picture; tests that tell runs
  // apart this way can use at most 16 of them. Pixel (0, 0) equals n for n below 16, which keeps
  // those pictures distinct. For n = 1 the value is (4x + 3y + 1) & 15, so (1, 0) is 5 and (5, 0)
  // is 21 & 15 = 5 as well.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels.push_back(static_cast<uint8_t>((x * (n + 3) + y * (2 * n + 1) + n) & 0x0F));
  // The palette is 256 black entries of three bytes. The tile checks compare colour indices, so
  // the colours themselves do not matter here.
  return MakeIndexedPcx(32, 32, pixels, Bytes(768, 0));
}

// The order of the names is the order of the bit-carrying ROM files that BoardTile32 expects, so
// callers must keep it.
RomFiles ReadRomSet(const std::string& rom1, const std::string& rom2, const std::string& rom3,
                    const std::string& rom4) {
  return {ReadBytes(rom1), ReadBytes(rom2), ReadBytes(rom3), ReadBytes(rom4)};
}

// Starts one Kelvane run per picture, all at once, run n placing its one
// 32 x 32 tile at Offset n x 128 under the ROM names that names(n) gives;
// then checks that every run's tile is there.
void RunKelvaneAtOnce(const TempFolder& folder, int runs,
                      std::vector<std::string> (*names)(int), const std::vector<std::string>& check) {
  // Sized up front so that each run's pixels can be filled in by index and still be there for the
  // comparison after all runs have ended.
  std::vector<Bytes> pictures(static_cast<size_t>(runs));
  std::vector<StartedProgram> started;
  for (int n = 0; n < runs; ++n) {
    std::string picture = "in" + std::to_string(n) + ".pcx";
    WriteBytes(folder / picture, PictureOfRun(n, pictures[static_cast<size_t>(n)]));
    // A 32 x 32 tile at 4 bits a pixel takes 512 bytes, or 128 in each of the four files. Run 3
    // therefore owns bytes 384 to 511 of each file, and no two runs write the same place.
    std::vector<std::string> arguments = {"32", std::to_string(n * 128), picture};
    // The names may or may not include a fifth one for the palette; Kelvane is run both ways by
    // the tests here.
    for (const auto& name : names(n)) arguments.push_back(name);
    started.push_back(StartProgram(KELVANE_PATH, arguments, folder.path));
  }
  // Waiting is a loop of its own: finishing each run right after starting it would put the runs in
  // sequence and test nothing about sharing.
  for (int n = 0; n < runs; ++n) {
    RunResult run = FinishProgram(started[static_cast<size_t>(n)]);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("Next Offset = " + std::to_string(n * 128 + 128)), std::string::npos);
  }
  // Read only after the last run has ended, and through the names in check, which may differ from
  // the names the runs were given.
  RomFiles roms = ReadRomSet(folder / check[0], folder / check[1], folder / check[2], folder / check[3]);
  for (int n = 0; n < runs; ++n) {
    // Offset n x 128 is tile number n, as a tile takes 128 bytes of each file. A run that wrote
    // back a copy read before another run's update would wipe out that other tile, and it shows
    // here.
    EXPECT_TRUE(SamePicture(BoardTile32(roms, static_cast<size_t>(n)), pictures[static_cast<size_t>(n)], 32))
        << "the tile of run " << n << " was lost";
  }
}

std::vector<std::string> PlainNames(int) { return {"gfx1", "gfx2", "gfx3", "gfx4", "pal"}; }

TEST(SharedOutputs, KelvaneRunsStartedAtOnceKeepEveryRunsTiles) {
  TempFolder folder;
  RunKelvaneAtOnce(folder, 16, PlainNames, {"gfx1", "gfx2", "gfx3", "gfx4"});
}

// out/gfx1, ./out//gfx1 and a link to it in another folder are one file.
std::vector<std::string> NamesTheWayOfRun(int n) {
  // With 12 runs, each of the three spellings is used by four of them, so runs that name the files
  // differently do compete with each other.
  switch (n % 3) {
    case 0:
      return {"out/gfx1", "out/gfx2", "out/gfx3", "out/gfx4"};
    case 1:
      return {"./out//gfx1", "./out//gfx2", "./out//gfx3", "./out//gfx4"};
    default:
      return {"links/one", "links/two", "links/three", "links/four"};
  }
}

TEST(SharedOutputs, TheSameFilesNamedThreeWaysAreOneSetOfFiles) {
  TempFolder folder;
  ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder / "links").c_str(), 0755), 0);
  const char* links[4] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; ++i) {
    // A relative link target is resolved from the folder that holds the link, hence the step up:
    // links/one points to ../out/gfx1. The targets do not exist yet, so the links dangle until a
    // run creates the files.
    std::string target = "../out/gfx" + std::to_string(i + 1);
    ASSERT_EQ(symlink(target.c_str(), (folder / "links/" + links[i]).c_str()), 0);
  }
  RunKelvaneAtOnce(folder, 12, NamesTheWayOfRun, {"out/gfx1", "out/gfx2", "out/gfx3", "out/gfx4"});
  // The list must match exactly, so a leftover temporary or lock file beside the outputs fails the
  // test too.
  EXPECT_EQ(FolderEntries(folder / "out"), (std::vector<std::string>{"gfx1", "gfx2", "gfx3", "gfx4"}));
}

// Here each run replaces the whole set instead of adding to it, so any run may be the last. What
// must not happen is a file of one run beside a file of another.
TEST(SharedOutputs, WendrelRunsStartedAtOnceLeaveTheSetOfOneProgramImage) {
  TempFolder folder;
  const int runs = 8;
  std::vector<Bytes> programs;
  std::vector<StartedProgram> started;
  for (int n = 0; n < runs; ++n) {
    // The seed differs per run so that the programs differ; they are kept because the expected
    // split is worked out from them below.
    programs.push_back(PatternBytes(kImage, static_cast<uint32_t>(100 + n)));
    std::string name = "prog" + std::to_string(n) + ".bin";
    WriteBytes(folder / name, programs.back());
    started.push_back(StartProgram(WENDREL_PATH, {name, "odd1", "even1", "odd2", "even2"}, folder.path));
  }
  for (auto& program : started) EXPECT_EQ(FinishProgram(program).exit_status, 0);
  Bytes odd1 = ReadBytes(folder / "odd1"), even1 = ReadBytes(folder / "even1");
  Bytes odd2 = ReadBytes(folder / "odd2"), even2 = ReadBytes(folder / "even2");
  int matches = 0;
  for (const auto& program : programs) {
    Bytes want_odd1, want_even1, want_odd2, want_even2;
    for (size_t i = 0; i < kImage; ++i) {
      // The half of the program picks the pair and the parity of the address picks the file. Byte
      // 0 goes to even1, byte 1 to odd1, byte 262144 to even2 and byte 262145 to odd2.
      Bytes& half = i < kImage / 2 ? (i % 2 ? want_odd1 : want_even1) : (i % 2 ? want_odd2 : want_even2);
      half.push_back(program[i]);
    }
    ASSERT_EQ(want_odd1.size(), kSplitImage);
    // Adds 1 only if all four files come from this one program; a mixed set adds nothing for any
    // program.
    matches += odd1 == want_odd1 && even1 == want_even1 && odd2 == want_odd2 && even2 == want_even2;
  }
  EXPECT_EQ(matches, 1) << "the four images are not the split of any one program image";
}

TEST(SharedOutputs, OsmarekRunsStartedAtOnceLeaveOneRunsWholeTileMap) {
  TempFolder folder;
  // A map of 64 x 64 = 4096 cells at 20 bytes each after 308 bytes of header. The header fields
  // set below are the width at byte 12, the height at 16 and the tile file's name at 20, whose 6
  // bytes include the terminating zero.
  Bytes map(308 + 20 * 4096, 0);
  const int32_t width = 64, height = 64;
  std::memcpy(map.data() + 12, &width, 4);
  std::memcpy(map.data() + 16, &height, 4);
  std::memcpy(map.data() + 20, "t.til", 6);
  WriteBytes(folder / "level.map", map);
  WriteBytes(folder / "t.til", HexBytes("00 00 10 00 10 00"));
  std::vector<StartedProgram> started;
  for (int n = 0; n < 6; ++n) {
    // The first argument is the one thing that differs between these runs, and it shows in every
    // cell of the output.
    started.push_back(StartProgram(OSMAREK_PATH, {std::to_string(32 * n), "level.map", "out.bin"}, folder.path));
  }
  for (auto& program : started) EXPECT_EQ(FinishProgram(program).exit_status, 0);
  Bytes got = ReadBytes(folder / "out.bin");
  bool whole = false;
  // Run n passes 32 x n and should yield the byte pair 00 0n for each of the 4096 cells: run 3
  // passes 96 and gives 00 03 throughout. A file with two runs' cells in it equals none of the six
  // candidates.
  for (int n = 0; n < 6; ++n) whole = whole || got == HexBytes(("00 0" + std::to_string(n)).c_str()) * 4096;
  EXPECT_TRUE(whole);
}

TEST(SharedOutputs, TileViewRunsStartedAtOnceLeaveOneRunsWholePicture) {
  TempFolder folder;
  // The seed is the character code of the digit in the name, so the four images differ from one
  // another while all runs read the same ones.
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder / rom, PatternBytes(kImage, static_cast<uint32_t>(rom[3])));
  const int runs = 6;
  std::vector<StartedProgram> started;
  for (int n = 0; n < runs; ++n) {
    // Only the palette is the run's own, so the pictures differ in colour alone.
    std::string palette = "pal" + std::to_string(n);
    WriteBytes(folder / palette, PatternBytes(32, static_cast<uint32_t>(n)));
    started.push_back(StartProgram(TILEVIEW_PATH, {"tiles", "16", "0", "1024", "32", "gfx1", "gfx2", "gfx3", "gfx4",
                                                   palette, "view.png"}, folder.path));
  }
  for (auto& program : started) EXPECT_EQ(FinishProgram(program).exit_status, 0);
  Bytes got = ReadBytes(folder / "view.png");
  // Each run's own picture, made alone.
  int matches = 0;
  // The expected picture is not worked out in the test; the same program makes it again, with no
  // other run beside it and under another output name.
  for (int n = 0; n < runs; ++n) {
    std::string alone = "alone" + std::to_string(n) + ".png";
    RunResult run = RunProgram(TILEVIEW_PATH, {"tiles", "16", "0", "1024", "32", "gfx1", "gfx2", "gfx3", "gfx4",
                                               "pal" + std::to_string(n), alone}, folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    matches += ReadBytes(folder / alone) == got;
  }
  // Zero would mean a mixed or damaged picture; more than one would mean that the palettes fail to
  // tell the runs apart.
  EXPECT_EQ(matches, 1);
}

TEST(SharedOutputs, TileViewLayerRunsStartedAtOnceLeaveOneRunsWholePicture) {
  TempFolder folder;
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder / rom, PatternBytes(kImage, static_cast<uint32_t>(rom[3])));
  // One page of 16 x 16 cells in palettes 0 and 1; each run its own palettes.
  Bytes page = PatternBytes(16384, 12);
  for (size_t i = 0; i < page.size(); i += 4) {
    // Keeps a big-endian tile number below 16384, which is how many 16 x 16 tiles the images hold:
    // 524288 bytes at 32 bytes a tile in each file.
    page[i] &= 0x3F;
    // Of the low five bits, which select the palette, only bit 0 stays, so a cell uses palette 0
    // or 1; the top three bits keep their pattern.
    page[i + 3] &= 0xE1;
  }
  WriteBytes(folder / "layer.scr", page);
  const int runs = 6;
  // Shared by the runs started together and those made alone, so that the two differ in nothing
  // but the output name.
  auto arguments = [](int n, const std::string& out) {
    return std::vector<std::string>{"pages", "16", "1", "layer.scr", "gfx1", "gfx2", "gfx3", "gfx4",
                                    "layer" + std::to_string(n) + ".pal", out};
  };
  std::vector<StartedProgram> started;
  for (int n = 0; n < runs; ++n) {
    // Two palettes of 32 bytes, enough for the palette numbers left in the page.
    WriteBytes(folder / ("layer" + std::to_string(n) + ".pal"), PatternBytes(64, static_cast<uint32_t>(n + 40)));
    started.push_back(StartProgram(TILEVIEW_PATH, arguments(n, "layer.png"), folder.path));
  }
  for (auto& program : started) EXPECT_EQ(FinishProgram(program).exit_status, 0);
  Bytes got = ReadBytes(folder / "layer.png");
  int matches = 0;
  for (int n = 0; n < runs; ++n) {
    std::string alone = "alone" + std::to_string(n) + ".png";
    RunResult run = RunProgram(TILEVIEW_PATH, arguments(n, alone), folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    matches += ReadBytes(folder / alone) == got;
  }
  EXPECT_EQ(matches, 1);
}

TEST(SharedOutputs, AnOutputThatIsALinkStaysALinkAndItsFileIsReplaced) {
  // The run in folder goes through links and the one in plain through ordinary files of the same
  // content; the second supplies the bytes expected of the first.
  TempFolder folder, plain;
  ASSERT_EQ(mkdir((folder / "store").c_str(), 0755), 0);
  Bytes pixels;
  WriteBytes(folder / "in.pcx", PictureOfRun(5, pixels));
  WriteBytes(plain / "in.pcx", PictureOfRun(5, pixels));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(plain / rom, PatternBytes(kImage, static_cast<uint32_t>(rom[3])));
  // rom1: a link into store/; rom2: a link to a link; rom3: a dangling link;
  // rom4 and pal: links by absolute path.
  WriteBytes(folder / "store/gfx1", PatternBytes(kImage, '1'));
  // An unusual mode, so that the check at the end can tell whether replacing the file kept its
  // permissions.
  chmod((folder / "store/gfx1").c_str(), 0600);
  WriteBytes(folder / "store/gfx2", PatternBytes(kImage, '2'));
  WriteBytes(folder / "store/gfx4", PatternBytes(kImage, '4'));
  // Replaces the pattern written just above. The link rom3 leads to no file yet, so the reference
  // run must also start with nothing in its third image.
  WriteBytes(plain / "gfx3", {});
  ASSERT_EQ(symlink("store/gfx1", (folder / "rom1").c_str()), 0);
  // Resolved from store/, so the chain is rom2 to store/middle to store/gfx2.
  ASSERT_EQ(symlink("gfx2", (folder / "store/middle").c_str()), 0);
  ASSERT_EQ(symlink("store/middle", (folder / "rom2").c_str()), 0);
  ASSERT_EQ(symlink("store/gfx3", (folder / "rom3").c_str()), 0);
  ASSERT_EQ(symlink((folder / "store/gfx4").c_str(), (folder / "rom4").c_str()), 0);
  // This one dangles as well: store/palette comes into being only through the run.
  ASSERT_EQ(symlink((folder / "store/palette").c_str(), (folder / "pal").c_str()), 0);

  // The tile lands at byte 256 of images already full of pattern, so the later comparison also
  // covers the bytes around it.
  RunResult run = RunProgram(KELVANE_PATH, {"32", "256", "in.pcx", "rom1", "rom2", "rom3", "rom4", "pal"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  RunResult reference = RunProgram(KELVANE_PATH, {"32", "256", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "pal"}, plain.path);
  ASSERT_EQ(reference.exit_status, 0) << reference.output;

  for (const char* link : {"rom1", "rom2", "rom3", "rom4", "pal", "store/middle"}) {
    struct stat status;
    // lstat looks at the link itself; stat would follow it and could not report a link.
    ASSERT_EQ(lstat((folder / link).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is no longer a link";
  }
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) {
    EXPECT_TRUE(SameBytes(ReadBytes(folder / (std::string("store/") + rom)), ReadBytes(plain / rom))) << rom;
  }
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "store/palette"), ReadBytes(plain / "pal")));
  struct stat status;
  ASSERT_EQ(stat((folder / "store/gfx1").c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permission bits to compare.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // gfx3 and palette must have been created where the dangling links point, and no working file
  // may remain.
  EXPECT_EQ(FolderEntries(folder / "store"),
            (std::vector<std::string>{"gfx1", "gfx2", "gfx3", "gfx4", "middle", "palette"}));
}

TEST(SharedOutputs, ARunThatMustWaitSaysSoOnceOnStandardErrorAndThenGoesOn) {
  TempFolder folder;
  Bytes pixels;
  WriteBytes(folder / "in.pcx", PictureOfRun(1, pixels));
  // Another run holds the folder.
  int held = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The lock must be held before the program starts, or the run could finish without having to
  // wait.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  StartedProgram started =
      StartProgram(KELVANE_PATH, {"32", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, folder.path);
  // Reading the message first proves that the run has reached its wait. Without that, the check
  // for gfx1 below could pass merely because the run had not got so far.
  EXPECT_EQ(ReadErrorLine(started), "Waiting for another run to finish with gfx1.");
  EXPECT_FALSE(FileExists(folder / "gfx1")) << "the run wrote while another held the folder";
  // Closing releases the lock, as flock ties it to the open file. O_CLOEXEC matters here: a copy
  // of the descriptor inherited by the started program would keep the lock held, and the run would
  // wait on itself.
  close(held);
  RunResult run = FinishProgram(started);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "PCX to CPS-1 tile converter.\nNext Offset = 128");
  RomFiles roms = ReadRomSet(folder / "gfx1", folder / "gfx2", folder / "gfx3", folder / "gfx4");
  EXPECT_TRUE(SamePicture(BoardTile32(roms, 0), pixels, 32));
}

// Every program: runs started at once, each from inputs of its own, leave
// the outputs of one of them whole, as that run makes them alone. A new
// program is one more row of the table.
struct SharedRun {
  // Also becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits or underscores.
  const char* name;
  const char* path;
  // Called for every n in the shared folder and again in a fresh one, so the same n must give the
  // same files both times.
  void (*make_inputs)(const TempFolder& folder, int n);  // run n's inputs
  std::vector<std::string> (*arguments)(int n);
  // Paths relative to the run's folder. Only files listed here are compared, so an output left out
  // goes unchecked.
  std::vector<std::string> outputs;  // the files every run writes
};

std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

// A 32 x 32 picture of its own for run n, in 15 greys (a tile may have 15
// colours), for SceneCut.
void GreyPictureOfRun(const TempFolder& folder, int n) {
  Bytes pixels, palette(768, 0);
  // Sixteen even steps of grey from 0 to 255: entry 1 is 17 in all three channels, entry 15 is
  // 255.
  for (size_t i = 0; i < 16; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(17 * i);
  // Called for the pixels alone; the black-palette picture it returns is dropped.
  PictureOfRun(n, pixels);
  // Folds index 15 onto 0, so at most the 15 indices 0 to 14 remain.
  for (uint8_t& pixel : pixels) pixel = static_cast<uint8_t>(pixel % 15);
  WriteBytes(folder / Numbered("in", n), MakeIndexedPcx(32, 32, pixels, palette));
}

// The run number is ignored: every run gets the same map, and the number in its arguments tells
// the outputs apart.
void ZorvantMap(const TempFolder& folder, int) {
  Bytes map(308 + 20 * 4096, 0);
  const int32_t side = 64;
  std::memcpy(map.data() + 12, &side, 4);
  std::memcpy(map.data() + 16, &side, 4);
  std::memcpy(map.data() + 20, "t.til", 6);
  WriteBytes(folder / "level.map", map);
  WriteBytes(folder / "t.til", HexBytes("00 00 10 00 10 00"));
}

void RomImagesAndPalette(const TempFolder& folder, int n) {
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder / rom, PatternBytes(kImage, static_cast<uint32_t>(rom[3])));
  WriteBytes(folder / Numbered("pal", n), PatternBytes(32, static_cast<uint32_t>(n)));
}

// In the Kelvane row all runs write at Offset 0, unlike the tests above, so the last one replaces
// the others' tile and the files can equal those of a run made alone.
const SharedRun kSharedRuns[] = {
    {"Kelvane", KELVANE_PATH,
     [](const TempFolder& folder, int n) { Bytes pixels; WriteBytes(folder / Numbered("in", n), PictureOfRun(n, pixels)); },
     [](int n) { return std::vector<std::string>{"32", "0", Numbered("in", n), "gfx1", "gfx2", "gfx3", "gfx4", "pal"}; },
     {"gfx1", "gfx2", "gfx3", "gfx4", "pal"}},
    {"Osmarek", OSMAREK_PATH, ZorvantMap,
     [](int n) { return std::vector<std::string>{"--format", "pages", std::to_string(32 * n), "level.map", "out.pages"}; },
     {"out.pages"}},
    {"Wendrel", WENDREL_PATH,
     [](const TempFolder& folder, int n) { WriteBytes(folder / Numbered("prog", n), PatternBytes(kImage, static_cast<uint32_t>(100 + n))); },
     [](int n) { return std::vector<std::string>{Numbered("prog", n), "odd1", "even1", "odd2", "even2"}; },
     {"odd1", "even1", "odd2", "even2"}},
    {"TileView", TILEVIEW_PATH, RomImagesAndPalette,
     [](int n) {
       return std::vector<std::string>{"tiles", "16", "0", "256", "16", "gfx1", "gfx2", "gfx3", "gfx4", Numbered("pal", n), "view.png"};
     },
     {"view.png"}},
    {"SceneCut", SCENECUT_PATH, GreyPictureOfRun,
     [](int n) { return std::vector<std::string>{"16", "0", Numbered("in", n), "gfx1", "gfx2", "gfx3", "gfx4", "s.pal", "s.map"}; },
     {"gfx1", "gfx2", "gfx3", "gfx4", "s.pal", "s.map"}},
    {"SpriteCut", SPRITECUT_PATH, GreyPictureOfRun,
     [](int n) {
       return std::vector<std::string>{"--frame", "16x16", "0", Numbered("in", n), "gfx1", "gfx2", "gfx3", "gfx4", "s.pal", "s.frames"};
     },
     {"gfx1", "gfx2", "gfx3", "gfx4", "s.pal", "s.frames"}},
    {"SampleBank", SAMPLEBANK_PATH,
     [](const TempFolder& folder, int) { WriteBytes(folder / "tone.wav", ReadBytes(FIXTURE_DIR "/sound/wav8_8000.wav")); },
     [](int n) { return std::vector<std::string>{"--gain", std::to_string(-3 * n), "voice1", "voice2", "tone.wav"}; },
     {"voice1", "voice2"}},
    {"SongBank", SONGBANK_PATH,
     [](const TempFolder& folder, int) {
       WriteBytes(folder / "tone.wav", ReadBytes(FIXTURE_DIR "/sound/wav8_8000.wav"));
       WriteBytes(folder / "song.vgm", ReadBytes(FIXTURE_DIR "/../../examples/song.vgm"));
     },
     [](int n) {
       // The sound inputs are the same for all runs; the gain, 0 for run 0 down to -15 for run 5,
       // makes their outputs differ.
       return std::vector<std::string>{"--gain", std::to_string(-3 * n), "rom", "voice1", "voice2", "song.vgm", "tone.wav"};
     },
     {"rom", "voice1", "voice2"}},
    // A manifest a run, each with a picture and a program of its own, into
    // one set folder that the first to start makes.
    {"RomSet", ROMSET_PATH,
     [](const TempFolder& folder, int n) {
       GreyPictureOfRun(folder, n);
       WriteBytes(folder / Numbered("prog", n), PatternBytes(4096, static_cast<uint32_t>(300 + n)));
       // Ties the manifest to its own run's inputs: m2 names prog2 and in2. A set that mixes runs
       // would therefore pair one run's program with another's picture.
       const std::string manifest = "[set]\nboard = \"ffight\"\nprogram = \"" + Numbered("prog", n) +
                                    "\"\n[[scene]]\nname = \"s\"\npicture = \"" + Numbered("in", n) +
                                    "\"\nlayer = \"scroll2\"\n";
       WriteBytes(folder / Numbered("m", n), Bytes(manifest.begin(), manifest.end()));
     },
     [](int n) { return std::vector<std::string>{"--symbols", "game.h", Numbered("m", n), "set"}; },
     {"set/ff-1m.3a", "set/ff-5m.7a", "set/ff-3m.5a", "set/ff-7m.9a", "set/ff_42.11h", "set/ff_36.11f",
      "set/ff-32m.8h", "game.h"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SharedRun; without it, a failure would print the struct's raw bytes.
void PrintTo(const SharedRun& run, std::ostream* out) { *out << run.name; }

class EveryProgramShared : public testing::TestWithParam<SharedRun> {};

TEST_P(EveryProgramShared, RunsStartedAtOnceLeaveOneRunsWholeOutputs) {
  const SharedRun& c = GetParam();
  const int runs = 6;
  TempFolder folder;
  // All inputs are written before the first start, because several rows write the same file names
  // for each n, and rewriting one could disturb a run already reading it.
  for (int n = 0; n < runs; ++n) c.make_inputs(folder, n);
  std::vector<StartedProgram> started;
  for (int n = 0; n < runs; ++n) started.push_back(StartProgram(c.path, c.arguments(n), folder.path));
  for (auto& program : started) {
    RunResult run = FinishProgram(program);
    EXPECT_EQ(run.exit_status, 0) << run.output;
  }
  std::vector<std::string> matched;
  for (int n = 0; n < runs; ++n) {
    // A new folder for each run made alone lets it use the very same arguments and keeps earlier
    // outputs from influencing it.
    TempFolder alone;
    c.make_inputs(alone, n);
    RunResult run = RunProgram(c.path, c.arguments(n), alone.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    bool same = true;
    // All outputs must match the same n; a set with files from two runs matches neither.
    for (const std::string& output : c.outputs) same = same && ReadBytes(alone / output) == ReadBytes(folder / output);
    if (same) matched.push_back(std::to_string(n));
  }
  // Exactly one match is required: none means a mixed set, and several mean that the row's inputs
  // do not make its runs differ.
  EXPECT_EQ(matched.size(), 1u) << "the outputs are those of " << matched.size() << " runs made alone";
}

INSTANTIATE_TEST_SUITE_P(SharedOutputs, EveryProgramShared, testing::ValuesIn(kSharedRuns),
                         [](const testing::TestParamInfo<SharedRun>& param) { return std::string(param.param.name); });

}  // namespace
