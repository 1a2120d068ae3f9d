// Each tool run as a real process while its disk fails under it: a full
// disk, a read-only folder, and a failing system call injected (with strace)
// at each open, read, write, fsync, close and rename of its own files, one
// run per call. After every run each output holds exactly its old or exactly
// its complete new content, no temporary file is left, and a run that met a
// failure it could not get past ends with exit status 1 and names the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

struct Scenario {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  void (*prepare)(const std::string& folder);  // writes the inputs and the old outputs
};

Bytes OldOutput(const std::string& name) {
  return PatternBytes(100 + name.size(), static_cast<uint32_t>(name[0]));
}

void WriteOldOutputs(const std::string& folder, const std::vector<std::string>& names) {
  for (const auto& name : names) WriteBytes(folder + "/" + name, OldOutput(name));
}

void PrepareKelvaneWith(const std::string& folder, int width, int height) {
  Bytes pixels = PatternBytes(static_cast<size_t>(width * height), 21);
  WriteBytes(folder + "/in.pcx", MakeIndexedPcx(width, height, pixels, PatternBytes(768, 4)));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder + "/" + rom, PatternBytes(524288, static_cast<uint32_t>(rom[3])));
  WriteBytes(folder + "/pal", OldOutput("pal"));
}

// Large enough that the picture takes several reads; its few tiles are a
// small change, so the images are mapped.
void PrepareKelvane(const std::string& folder) { PrepareKelvaneWith(folder, 512, 256); }

// Tiles that fill a quarter of each image: only the bytes of the images
// around them are read.
void PrepareKelvaneLarge(const std::string& folder) { PrepareKelvaneWith(folder, 1024, 1024); }

void PrepareOsmarek(const std::string& folder) {
  Bytes map = PatternBytes(308, 1);
  const int32_t width = 1024, height = 64;
  std::memcpy(map.data() + 12, &width, 4);
  std::memcpy(map.data() + 16, &height, 4);
  std::memcpy(map.data() + 20, "t.til", 6);
  Bytes cells = PatternBytes(20 * static_cast<size_t>(width * height), 2);
  map.insert(map.end(), cells.begin(), cells.end());
  WriteBytes(folder + "/level.map", map);
  WriteBytes(folder + "/t.til", HexBytes("00 00 10 00 10 00"));
  WriteOldOutputs(folder, {"out.bin"});
}

// A Tiled map with an external tileset, large enough that its pages take
// several writes.
void PrepareOsmarekPages(const std::string& folder) {
  const int width = 192, height = 100;
  std::string map =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\"192\" "
      "height=\"100\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n <tileset firstgid=\"1\" "
      "source=\"c.tsx\"/>\n <layer id=\"1\" name=\"ground\" width=\"192\" height=\"100\">\n  <data encoding=\"csv\">\n";
  for (int i = 0; i < width * height; ++i) {
    map += std::to_string(static_cast<uint32_t>(i % 9) | (i % 7 == 0 ? 0x80000000u : 0u)) + (i + 1 < width * height ? "," : "\n");
  }
  map += "</data>\n </layer>\n</map>\n";
  WriteBytes(folder + "/level.tmx", Bytes(map.begin(), map.end()));
  WriteBytes(folder + "/c.tsx", ReadBytes(std::string(FIXTURE_DIR) + "/tiled/entries/c.tsx"));
  WriteOldOutputs(folder, {"out.bin"});
}

void PrepareWendrel(const std::string& folder) {
  WriteBytes(folder + "/prog.bin", PatternBytes(300000, 3));
  WriteOldOutputs(folder, {"odd1", "even1", "odd2", "even2"});
}

void PrepareTileView(const std::string& folder) {
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder + "/" + rom, PatternBytes(524288, static_cast<uint32_t>(rom[3])));
  WriteBytes(folder + "/pal", PatternBytes(32, 6));
  // Large enough that the tile map takes several reads and the picture
  // several writes.
  Bytes codes = PatternBytes(2 * 64 * 64, 8);
  for (size_t i = 0; i < codes.size(); i += 2) codes[i] &= 0x3F;  // codes below 16384
  WriteBytes(folder + "/level.bin", codes);
  WriteOldOutputs(folder, {"view.png"});
}

void PrepareTileViewPages(const std::string& folder) {
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder + "/" + rom, PatternBytes(524288, static_cast<uint32_t>(rom[3])));
  WriteBytes(folder + "/layer.pal", PatternBytes(4 * 32, 7));
  // Two pages of 8 x 8 cells, each read a strip of rows at a time, codes
  // below 32768 and palettes 0 to 3.
  Bytes entries = PatternBytes(2 * 16384, 9);
  for (size_t i = 0; i < entries.size(); i += 4) {
    entries[i] &= 0x7F;
    entries[i + 3] &= 0xE3;
  }
  WriteBytes(folder + "/layer.scr", entries);
  WriteOldOutputs(folder, {"layer.png"});
}

void PrepareSceneCut(const std::string& folder) {
  // Eight colours, so that every tile fits a palette; large enough that the
  // picture takes several reads.
  int width = 512, height = 256;
  Bytes pixels = PatternBytes(static_cast<size_t>(width * height), 22);
  for (auto& pixel : pixels) pixel &= 0x07;
  WriteBytes(folder + "/in.pcx", MakeIndexedPcx(width, height, pixels, PatternBytes(768, 5)));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder + "/" + rom, PatternBytes(524288, static_cast<uint32_t>(rom[3])));
  WriteOldOutputs(folder, {"scene.pal", "scene.map"});
}

void PrepareSampleBank(const std::string& folder) {
  // Two sounds, each read in several pieces.
  WriteBytes(folder + "/a.wav", ReadBytes(std::string(FIXTURE_DIR) + "/sound/wav24_44100.wav"));
  WriteBytes(folder + "/b.flac", ReadBytes(std::string(FIXTURE_DIR) + "/sound/tone.flac"));
  WriteOldOutputs(folder, {"r1", "r2"});
}

void PrepareSongBank(const std::string& folder) {
  // The example's song and a sound, each read in several pieces.
  WriteBytes(folder + "/song.vgm", ReadBytes(std::string(FIXTURE_DIR) + "/../../examples/song.vgm"));
  WriteBytes(folder + "/a.wav", ReadBytes(std::string(FIXTURE_DIR) + "/sound/wav24_44100.wav"));
  WriteOldOutputs(folder, {"rom", "r1", "r2", "s.inc"});
}

void PrepareSpriteCut(const std::string& folder) {
  // The same picture as SceneCut's, cut as 128 frames of 32 x 32.
  int width = 512, height = 256;
  Bytes pixels = PatternBytes(static_cast<size_t>(width * height), 22);
  for (auto& pixel : pixels) pixel &= 0x07;
  WriteBytes(folder + "/in.pcx", MakeIndexedPcx(width, height, pixels, PatternBytes(768, 5)));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) WriteBytes(folder + "/" + rom, PatternBytes(524288, static_cast<uint32_t>(rom[3])));
  WriteOldOutputs(folder, {"sprite.pal", "sprite.frames", "sprite.inc"});
}

// A manifest of a scene, a sound and a program: the whole set, into a set
// folder the run makes (it comes with the set, or is taken away), and its
// header.
const std::vector<std::string> kRomSetOutputs = {
    "set/ff_42.11h", "set/ff_36.11f", "set/ffe_43.12h", "set/ff_37.12f", "set/ff-32m.8h", "set/ff-1m.3a",
    "set/ff-5m.7a", "set/ff-3m.5a", "set/ff-7m.9a", "set/ff_09.12b", "set/ff_18.11c", "set/ff_19.12c",
    "set/buf1", "set/ioa1", "set/prg1", "set/rom1", "set/sou1", "set/s224b.1a", "set/iob1.11e", "game.h"};

void PrepareRomSet(const std::string& folder) {
  int width = 512, height = 256;
  Bytes pixels = PatternBytes(static_cast<size_t>(width * height), 22);
  for (auto& pixel : pixels) pixel &= 0x07;
  WriteBytes(folder + "/in.pcx", MakeIndexedPcx(width, height, pixels, PatternBytes(768, 5)));
  WriteBytes(folder + "/a.wav", ReadBytes(std::string(FIXTURE_DIR) + "/sound/wav24_44100.wav"));
  WriteBytes(folder + "/prog.bin", PatternBytes(200000, 9));
  const std::string manifest = "[set]\nboard = \"ffight\"\nprogram = \"prog.bin\"\n"
                               "[[scene]]\nname = \"scene\"\npicture = \"in.pcx\"\nlayer = \"scroll2\"\n"
                               "[[sound]]\nname = \"a\"\nfile = \"a.wav\"\n";
  WriteBytes(folder + "/m.toml", Bytes(manifest.begin(), manifest.end()));
  WriteOldOutputs(folder, {"game.h"});
}

// With --symbols and --depfile: the two files join the run's outputs.
void PrepareKelvaneSymbols(const std::string& folder) {
  PrepareKelvaneWith(folder, 64, 32);
  WriteOldOutputs(folder, {"in.h", "in.d"});
}

// Pages are streamed, and the two files are written with them.
void PrepareOsmarekPagesSymbols(const std::string& folder) {
  PrepareOsmarekPages(folder);
  WriteOldOutputs(folder, {"level.inc", "level.d"});
}

const Scenario kScenarios[] = {
    {"Kelvane", KELVANE_PATH, {"16", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "pal"},
     {"in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, {"pal", "gfx1", "gfx2", "gfx3", "gfx4"}, PrepareKelvane},
    {"Kelvane, a large change", KELVANE_PATH, {"16", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "pal"},
     {"in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, {"pal", "gfx1", "gfx2", "gfx3", "gfx4"}, PrepareKelvaneLarge},
    {"Kelvane with symbols", KELVANE_PATH,
     {"--symbols", "in.h", "--depfile", "in.d", "16", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "pal"},
     {"in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, {"pal", "gfx1", "gfx2", "gfx3", "gfx4", "in.h", "in.d"},
     PrepareKelvaneSymbols},
    {"Osmarek", OSMAREK_PATH, {"64", "level.map", "out.bin"}, {"level.map", "t.til"}, {"out.bin"},
     PrepareOsmarek},
    {"OsmarekPages with symbols", OSMAREK_PATH,
     {"--symbols", "level.inc", "--depfile", "level.d", "--format", "pages", "64", "level.tmx", "out.bin"},
     {"level.tmx", "c.tsx"}, {"out.bin", "level.inc", "level.d"}, PrepareOsmarekPagesSymbols},
    {"OsmarekPages", OSMAREK_PATH, {"--format", "pages", "64", "level.tmx", "out.bin"}, {"level.tmx", "c.tsx"},
     {"out.bin"}, PrepareOsmarekPages},
    {"Wendrel", WENDREL_PATH, {"prog.bin", "odd1", "even1", "odd2", "even2"}, {"prog.bin"},
     {"odd1", "even1", "odd2", "even2"}, PrepareWendrel},
    {"TileView", TILEVIEW_PATH, {"map", "16", "64", "level.bin", "gfx1", "gfx2", "gfx3", "gfx4", "pal", "view.png"},
     {"level.bin", "gfx1", "gfx2", "gfx3", "gfx4", "pal"}, {"view.png"}, PrepareTileView},
    {"TileView pages", TILEVIEW_PATH,
     {"pages", "8", "2", "layer.scr", "gfx1", "gfx2", "gfx3", "gfx4", "layer.pal", "layer.png"},
     {"layer.scr", "gfx1", "gfx2", "gfx3", "gfx4", "layer.pal"}, {"layer.png"}, PrepareTileViewPages},
    {"SceneCut", SCENECUT_PATH, {"16", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "scene.pal", "scene.map"},
     {"in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, {"gfx1", "gfx2", "gfx3", "gfx4", "scene.pal", "scene.map"},
     PrepareSceneCut},
    {"SampleBank", SAMPLEBANK_PATH, {"r1", "r2", "a.wav", "b.flac"}, {"a.wav", "b.flac"}, {"r1", "r2"},
     PrepareSampleBank},
    // The previews' folder is new: it comes with them, or is taken away.
    {"SampleBank with previews", SAMPLEBANK_PATH, {"--preview", "prev", "r1", "r2", "a.wav", "b.flac"},
     {"a.wav", "b.flac"}, {"r1", "r2", "prev/001-a.wav", "prev/002-b.wav"}, PrepareSampleBank},
    {"SongBank with symbols", SONGBANK_PATH, {"--symbols", "s.inc", "rom", "r1", "r2", "song.vgm", "a.wav"},
     {"song.vgm", "a.wav"}, {"rom", "r1", "r2", "s.inc"}, PrepareSongBank},
    {"SpriteCut with symbols", SPRITECUT_PATH,
     {"--symbols", "sprite.inc", "--frame", "32x32", "0", "in.pcx", "gfx1", "gfx2", "gfx3", "gfx4", "sprite.pal",
      "sprite.frames"},
     {"in.pcx", "gfx1", "gfx2", "gfx3", "gfx4"},
     {"gfx1", "gfx2", "gfx3", "gfx4", "sprite.pal", "sprite.frames", "sprite.inc"}, PrepareSpriteCut},
    {"RomSet", ROMSET_PATH, {"--symbols", "game.h", "m.toml", "set"}, {"m.toml", "in.pcx", "a.wav", "prog.bin"},
     kRomSetOutputs, PrepareRomSet},
};

// The old content of every file before a run, and each output's new content
// after a run that succeeds.
const std::vector<std::string> kNothingRenamed;

struct Contents {
  std::map<std::string, Bytes> before;
  std::map<std::string, Bytes> after_success;
};

Contents ContentsOf(const Scenario& scenario) {
  TempFolder folder;
  scenario.prepare(folder.path);
  Contents contents;
  for (const auto& name : FolderEntries(folder.path)) {
    if (std::filesystem::is_regular_file(folder / name)) contents.before[name] = ReadBytes(folder / name);
  }
  RunResult run = RunProgram(scenario.program, scenario.arguments, folder.path);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  for (const auto& name : scenario.outputs) contents.after_success[name] = ReadBytes(folder / name);
  return contents;
}

// The folder an output goes into below the run's, or "" (the run's own).
std::string FolderOf(const std::string& output) {
  const size_t slash = output.rfind('/');
  return slash == std::string::npos ? "" : output.substr(0, slash);
}

// What a refusal may name: an output, or a folder the run makes for some.
std::vector<std::string> OutputsAndFolders(const Scenario& scenario) {
  std::vector<std::string> names = scenario.outputs;
  for (const auto& output : scenario.outputs)
    if (!FolderOf(output).empty()) names.push_back(FolderOf(output));
  return names;
}

// Checks the folder after a run; renamed are the outputs whose new content
// must have landed (others must be old), or nullptr when either is fine.
void ExpectOldOrNew(const Scenario& scenario, const Contents& contents, const std::string& folder,
                    const std::vector<std::string>* renamed) {
  // An output's old content, when it had none, is no file; a folder made for
  // outputs is there only when one of them holds its new content.
  auto old_content = [&](const std::string& name) {
    auto old = contents.before.find(name);
    return old == contents.before.end() ? std::optional<Bytes>() : std::optional<Bytes>(old->second);
  };
  auto now_content = [&](const std::string& name) {
    return std::filesystem::is_regular_file(folder + "/" + name) ? std::optional<Bytes>(ReadBytes(folder + "/" + name))
                                                                  : std::optional<Bytes>();
  };
  std::set<std::string> expected_entries;
  for (const auto& entry : contents.before)
    if (FolderOf(entry.first).empty()) expected_entries.insert(entry.first);
  for (const auto& name : scenario.outputs)
    if (!FolderOf(name).empty() && now_content(name) == contents.after_success.at(name)) expected_entries.insert(FolderOf(name));
  const std::vector<std::string> entries = FolderEntries(folder);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected_entries)
      << "a temporary file or a folder was left, or an output lost";
  for (const auto& made : expected_entries) {
    if (!std::filesystem::is_directory(folder + "/" + made)) continue;
    size_t outputs_there = 0;
    for (const auto& name : scenario.outputs) outputs_there += FolderOf(name) == made && now_content(name).has_value();
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder + "/" + made),
                                                std::filesystem::directory_iterator())),
              outputs_there)
        << "a temporary file was left in " << made;
  }
  for (const auto& name : scenario.inputs) {
    if (std::find(scenario.outputs.begin(), scenario.outputs.end(), name) == scenario.outputs.end()) {
      EXPECT_TRUE(SameBytes(ReadBytes(folder + "/" + name), contents.before.at(name))) << name << " changed";
    }
  }
  for (const auto& name : scenario.outputs) {
    const std::optional<Bytes> now = now_content(name);
    bool is_old = now == old_content(name);
    bool is_new = now == contents.after_success.at(name);
    if (renamed == nullptr) {
      EXPECT_TRUE(is_old || is_new) << name << " holds neither its old nor its new content";
    } else if (std::find(renamed->begin(), renamed->end(), name) != renamed->end()) {
      EXPECT_TRUE(is_new) << name << " should hold its new content";
    } else {
      EXPECT_TRUE(is_old) << name << " should hold its old content";
    }
  }
}

bool MentionsAnyOf(const std::string& output, const std::vector<std::string>& names) {
  for (const auto& name : names)
    if (output.find(name) != std::string::npos) return true;
  return false;
}

// One system call of a run, as a trace saw it.
enum class CallKind { kInput, kInputClose, kOutput, kRename, kStandardOutput, kFolderOpen, kFolderSync };
struct TracedCall {
  std::string syscall;
  int number;  // its count among the calls of the same name, from 1
  CallKind kind;
  std::string file;
};

// The text between the quotes of the index-th quoted argument (names here
// hold no quotes or escapes).
std::string QuotedText(const std::string& args, int index) {
  size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    size_t open = args.find('"', at);
    if (open == std::string::npos) return "";
    size_t close = args.find('"', open + 1);
    if (close == std::string::npos) return "";
    if (i == index) return args.substr(open + 1, close - open - 1);
    at = close + 1;
  }
  return "";
}

// LeakSanitizer can't run under ptrace; this matters only in sanitizer builds.
const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// mmap and madvise: the ROM images that a small change maps, and makes present.
const char* kTracedCalls = "openat,read,pread64,write,fsync,close,rename,mmap,madvise";

// The index-th of the comma-separated arguments (none here holds a comma).
std::string ArgumentAt(const std::string& args, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = args.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = args.find(',', start);
  std::string argument = args.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!argument.empty() && argument[0] == ' ') argument.erase(0, 1);
  return argument;
}

std::vector<TracedCall> TraceRun(const std::string& strace, const Scenario& scenario) {
  TempFolder folder, log_folder;
  scenario.prepare(folder.path);
  std::vector<std::string> arguments = {"-qq", "-E", kNoLeakCheck, "-o", log_folder / "trace", "-e", std::string("trace=") + kTracedCalls,
                                        "--", scenario.program};
  arguments.insert(arguments.end(), scenario.arguments.begin(), scenario.arguments.end());
  RunResult run = RunProgram(strace, arguments, folder.path);
  EXPECT_EQ(run.exit_status, 0) << run.output;

  // The temporary file of "prev/001-a.wav" is "prev/.001-a.wav.XXXXXX".
  auto output_of_temporary = [&](const std::string& path) -> std::string {
    for (const auto& output : scenario.outputs) {
      const std::string below = FolderOf(output);
      const std::string base = below.empty() ? output : output.substr(below.size() + 1);
      if (path.rfind((below.empty() ? "" : below + "/") + "." + base + ".", 0) == 0) return output;
    }
    return "";
  };
  auto is_output_folder = [&](const std::string& path) {
    if (path == ".") return true;
    for (const auto& output : scenario.outputs)
      if (!FolderOf(output).empty() && path == FolderOf(output)) return true;
    return false;
  };
  auto is_input = [&](const std::string& path) {
    return std::find(scenario.inputs.begin(), scenario.inputs.end(), path) != scenario.inputs.end();
  };
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  std::map<int, std::string> open_files;
  std::map<std::string, std::string> mapped_files;  // address -> file
  std::string text;
  for (uint8_t byte : ReadBytes(log_folder / "trace")) text.push_back(static_cast<char>(byte));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // name(args) = result; the quoted data in args may hold anything.
    size_t open_paren = line.find('(');
    size_t equals = line.rfind(" = ");
    if (open_paren == std::string::npos || equals == std::string::npos) continue;
    size_t close_paren = line.rfind(')', equals);
    if (close_paren == std::string::npos || close_paren < open_paren) continue;
    std::string name = line.substr(0, open_paren);
    std::string args = line.substr(open_paren + 1, close_paren - open_paren - 1);
    int result = std::atoi(line.c_str() + equals + 3);
    int number = ++counts[name];
    if (name == "openat") {
      std::string path = QuotedText(args, 0);
      if (is_input(path)) calls.push_back({name, number, CallKind::kInput, path});
      // The outputs' folder, opened to take turns with other runs and to
      // make the renames durable.
      if (is_output_folder(path)) calls.push_back({name, number, CallKind::kFolderOpen, path});
      std::string output = output_of_temporary(path);
      if (!output.empty()) calls.push_back({name, number, CallKind::kOutput, output});
      if (result >= 0) open_files[result] = path;
    } else if (name == "mmap") {
      // mmap(address, length, protection, flags, descriptor, offset) = address
      auto open = open_files.find(std::atoi(ArgumentAt(args, 4).c_str()));
      if (open == open_files.end() || !is_input(open->second)) continue;
      calls.push_back({name, number, CallKind::kInput, open->second});
      mapped_files[line.substr(equals + 3)] = open->second;
    } else if (name == "madvise") {
      // madvise(address, length, advice): the address a file was mapped at.
      auto mapped = mapped_files.find(ArgumentAt(args, 0));
      if (mapped != mapped_files.end()) calls.push_back({name, number, CallKind::kInput, mapped->second});
    } else if (name == "rename") {
      calls.push_back({name, number, CallKind::kRename, QuotedText(args, 1)});
    } else {
      int descriptor = std::stoi(args);
      if (descriptor == 1 && name == "write") {
        calls.push_back({name, number, CallKind::kStandardOutput, ""});
        continue;
      }
      auto open = open_files.find(descriptor);
      if (open == open_files.end()) continue;
      std::string path = open->second;
      if (name == "close") open_files.erase(open);
      if (is_output_folder(path) && name == "fsync") {
        calls.push_back({name, number, CallKind::kFolderSync, path});
      } else if (is_input(path)) {
        calls.push_back({name, number, name == "close" ? CallKind::kInputClose : CallKind::kInput, path});
      } else if (!output_of_temporary(path).empty()) {
        calls.push_back({name, number, CallKind::kOutput, output_of_temporary(path)});
      }
    }
  }
  return calls;
}

TEST(FaultInjection, EveryFailingCallLeavesOldOrNewContentAndIsReported) {
  std::string strace = FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed; the injected failures are not tested";
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Contents contents = ContentsOf(scenario);
    std::vector<TracedCall> calls = TraceRun(strace, scenario);
    std::vector<std::string> rename_order;
    for (const auto& call : calls)
      if (call.kind == CallKind::kRename) rename_order.push_back(call.file);
    ASSERT_EQ(rename_order.size(), scenario.outputs.size());
    int reads = 0;
    for (const auto& call : calls)
      reads += call.kind == CallKind::kInput && (call.syscall == "pread64" || call.syscall == "mmap");
    EXPECT_GE(reads, static_cast<int>(scenario.inputs.size())) << "every input should be read";
    std::printf("%s: %zu calls to fail, one run each\n", scenario.name, calls.size());

    for (const auto& call : calls) {
      SCOPED_TRACE(call.syscall + " #" + std::to_string(call.number) + " " + call.file);
      TempFolder folder;
      scenario.prepare(folder.path);
      std::vector<std::string> arguments = {
          "-qq", "-E", kNoLeakCheck, "-o", "/dev/null", "-e", "trace=" + call.syscall,
          "-e", "inject=" + call.syscall + ":error=EIO:when=" + std::to_string(call.number), "--",
          scenario.program};
      arguments.insert(arguments.end(), scenario.arguments.begin(), scenario.arguments.end());
      RunResult run = RunProgram(strace, arguments, folder.path);
      switch (call.kind) {
        case CallKind::kInput:
        case CallKind::kOutput:
          EXPECT_EQ(run.exit_status, 1);
          EXPECT_TRUE(MentionsAnyOf(run.output, {call.file})) << run.output;
          ExpectOldOrNew(scenario, contents, folder.path, &kNothingRenamed);
          break;
        case CallKind::kRename: {
          EXPECT_EQ(run.exit_status, 1);
          EXPECT_TRUE(MentionsAnyOf(run.output, {call.file})) << run.output;
          std::vector<std::string> landed(
              rename_order.begin(), std::find(rename_order.begin(), rename_order.end(), call.file));
          ExpectOldOrNew(scenario, contents, folder.path, &landed);
          break;
        }
        case CallKind::kFolderSync:
          // The outputs are complete, but not yet durable: not a success.
          EXPECT_EQ(run.exit_status, 1);
          EXPECT_TRUE(MentionsAnyOf(run.output, OutputsAndFolders(scenario))) << run.output;
          EXPECT_NE(run.output.find("folder"), std::string::npos) << run.output;
          ExpectOldOrNew(scenario, contents, folder.path, &scenario.outputs);
          break;
        case CallKind::kFolderOpen:
          // A folder that can't be locked is not a refusal: the run goes on.
        case CallKind::kInputClose:
          // Nothing is lost when closing a file that was only read.
          EXPECT_EQ(run.exit_status, 0) << run.output;
          ExpectOldOrNew(scenario, contents, folder.path, &scenario.outputs);
          break;
        case CallKind::kStandardOutput:
          // The report is lost, so the run can't count as a success.
          EXPECT_EQ(run.exit_status, 1);
          ExpectOldOrNew(scenario, contents, folder.path, nullptr);
          break;
      }
    }
  }
}

size_t RoundToPages(size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST(FullDisk, NoToolLeavesAHalfWrittenOutput) {
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Contents contents = ContentsOf(scenario);
    size_t used = 0, needed = 0;
    for (const auto& file : contents.before) used += RoundToPages(file.second.size());
    for (const auto& file : contents.after_success) needed += RoundToPages(file.second.size());
    // Room for the inputs and the old outputs, and for half of the new ones.
    SmallDisk disk(used + needed / 2);
    if (!disk.mounted) GTEST_SKIP() << "no small disk to fill (" << disk.why_not << ")";
    scenario.prepare(disk.folder.path);
    RunResult run = RunProgram(scenario.program, scenario.arguments, disk.folder.path);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(MentionsAnyOf(run.output, OutputsAndFolders(scenario))) << run.output;
    ExpectOldOrNew(scenario, contents, disk.folder.path, &kNothingRenamed);
  }
}

TEST(ReadOnlyFolder, EveryToolRefusesAndChangesNothing) {
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    Contents contents = ContentsOf(scenario);
    // Root may write into a folder without write permission, so as root the
    // folder is a tmpfs remounted read-only.
    SmallDisk disk(64 << 20);
    std::string folder;
    TempFolder plain;
    if (geteuid() == 0) {
      if (!disk.mounted) GTEST_SKIP() << "no read-only folder to be had (" << disk.why_not << ")";
      scenario.prepare(disk.folder.path);
      ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
      folder = disk.folder.path;
    } else {
      scenario.prepare(plain.path);
      chmod(plain.path.c_str(), 0555);
      folder = plain.path;
    }
    RunResult run = RunProgram(scenario.program, scenario.arguments, folder);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(MentionsAnyOf(run.output, OutputsAndFolders(scenario))) << run.output;
    ExpectOldOrNew(scenario, contents, folder, &kNothingRenamed);
  }
}

}  // namespace
