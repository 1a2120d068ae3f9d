/*
 * Places the parts of the set that are not graphics, namely sounds, assets' data and programs, and
 * writes the symbols that describe the set. The functions work on one RomSetResult, whose images
 * must already be allocated, and add to its symbols and read_files as they go. PlaceData must run
 * before AddSetSymbols, which reads the addresses and the byte count it sets. With songs,
 * BankSounds also fills the sound program, and PlacePrograms then leaves that image alone. A
 * failure returns false with a line in refusal and may leave the result partly filled.
 */
#include "rom_set/set_data.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "board/palette_word.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "common/console.h"
#include "common/file_input.h"
#include "rom_set/example_sound_program.h"
#include "rom_splitter/program_splitter.h"
#include "sample_bank/sample_bank.h"
#include "song_bank/song_bank.h"

namespace {

void AddHex(std::vector<Symbol>& symbols, const std::string& prefix, const char* field, uint64_t value) {
  AddHexSymbol(symbols, prefix + "_" + field, value);
}

void AddDecimal(std::vector<Symbol>& symbols, const std::string& prefix, const char* field, uint64_t value) {
  AddDecimalSymbol(symbols, prefix + "_" + field, value);
}

// Offsets are byte positions in the layer's graphics space, while FIRST_CODE is the number by
// which the program names a tile there. NEXT_OFFSET is one past the end, so the difference between
// the offsets is the span taken.
void AddPlacedSymbols(std::vector<Symbol>& symbols, const std::string& prefix, uint32_t first_offset,
                      uint32_t next_offset, uint32_t first_code) {
  AddHex(symbols, prefix, "OFFSET", first_offset);
  AddHex(symbols, prefix, "NEXT_OFFSET", next_offset);
  AddHex(symbols, prefix, "FIRST_CODE", first_code);
}

void AddPageSymbols(std::vector<Symbol>& symbols, const std::string& prefix, bool pages, uint64_t columns,
                    uint64_t rows) {
  // A map kept in rows has no page grid, so it gets neither symbol.
  if (!pages) return;
  const PageGrid grid = PagesFor(columns, rows);
  AddDecimal(symbols, prefix, "PAGES_ACROSS", grid.across);
  AddDecimal(symbols, prefix, "PAGES_DOWN", grid.down);
}

// A whole file of at most capacity bytes; false with one line in refusal.
bool LoadWholeFile(const std::string& path, const char* what, uint8_t* buffer, size_t capacity, size_t& size,
                   std::string& refusal) {
  int error = 0;
  switch (LoadFile(path.c_str(), buffer, capacity, size, error)) {
    case LoadResult::kLoaded:
      // An empty file loads without error but is refused here, so a caller that gets true has at
      // least one byte.
      if (size > 0) return true;
      refusal = FormatText("%s is empty: the %s holds nothing.\n", path.c_str(), what);
      return false;
    case LoadResult::kMissing:
      refusal = FormatText("Unable to open %s: %s.\n", path.c_str(), std::strerror(ENOENT));
      return false;
    case LoadResult::kTooLarge:
      refusal = FormatText("%s is larger than %zu bytes, the most the %s may hold.\n", path.c_str(), capacity, what);
      return false;
    // Leaves the switch for the message below, where error holds the reason for the failed read.
    case LoadResult::kFailed:
      break;
  }
  refusal = FormatText("Unable to read %s: %s.\n", path.c_str(), std::strerror(error));
  return false;
}

}  // namespace

// Codes count tiles, so each is turned into a byte offset with the stride of the layer's tile
// size. end_code is one past the last code, which makes NEXT_OFFSET exclusive as well.
void AddLayerSymbols(const LayerFacts& facts, std::vector<Symbol>& symbols) {
  const std::string prefix = SymbolPrefixOf(facts.name);
  const int32_t stride = TileStride(facts.tile_size);
  AddPlacedSymbols(symbols, prefix, static_cast<uint32_t>(CodePosition(facts.first_code, stride)),
                   static_cast<uint32_t>(CodePosition(facts.end_code, stride)), facts.first_code);
  AddDecimal(symbols, prefix, "TILES", facts.tiles);
  AddDecimal(symbols, prefix, "TILE_SIZE", static_cast<uint64_t>(facts.tile_size));
  AddDecimal(symbols, prefix, "CODES", facts.codes);
  AddDecimal(symbols, prefix, "PALETTES", facts.palettes);
  AddDecimal(symbols, prefix, "PALETTE_BASE", 0);
  // The same two numbers get different names: a scene's are CELLS_ACROSS and CELLS_DOWN, a map's
  // WIDTH and HEIGHT.
  AddDecimal(symbols, prefix, facts.scene ? "CELLS_ACROSS" : "WIDTH", facts.across);
  AddDecimal(symbols, prefix, facts.scene ? "CELLS_DOWN" : "HEIGHT", facts.down);
  AddPageSymbols(symbols, prefix, facts.pages, facts.across, facts.down);
  AddDecimal(symbols, prefix, "MAP_BYTES", facts.map_bytes);
  AddDecimal(symbols, prefix, "PALETTE_BYTES", facts.palette_bytes);
}

// Sprites carry byte offsets already, so here the first code is worked out from the offset, the
// reverse of AddLayerSymbols. The offset must fit an int32_t for that call.
void AddSpriteSymbols(const SpriteFacts& facts, std::vector<Symbol>& symbols) {
  const std::string prefix = SymbolPrefixOf(facts.name);
  AddPlacedSymbols(symbols, prefix, facts.offset, facts.next_offset, static_cast<uint32_t>(FirstCodeAt(static_cast<int32_t>(facts.offset), kSpriteCodeStride)));
  AddDecimal(symbols, prefix, "CODES", facts.codes);
  AddDecimal(symbols, prefix, "FRAMES", facts.frames);
  AddDecimal(symbols, prefix, "ENTRIES", facts.entries);
  AddDecimal(symbols, prefix, "MOST_ENTRIES", facts.most_entries);
  AddDecimal(symbols, prefix, "PALETTES", facts.palettes);
  AddDecimal(symbols, prefix, "PALETTE_BASE", facts.palette_base);
  AddDecimal(symbols, prefix, "FRAMES_BYTES", facts.frames_bytes);
  AddDecimal(symbols, prefix, "PALETTE_BYTES", facts.palette_bytes);
  for (const SpriteTag& tag : facts.tags) {
    // A direction that matches none of the three names below stays 0, forward.
    uint64_t direction = 0;  // forward 0, reverse 1, pingpong 2, pingpong_reverse 3, as SpriteCut numbers them
    if (tag.direction == "reverse") direction = 1;
    if (tag.direction == "pingpong") direction = 2;
    if (tag.direction == "pingpong_reverse") direction = 3;
    AddDecimalSymbol(symbols, prefix + "_TAG_" + tag.name + "_FIRST", tag.from);
    // Both ends of a tag belong to it: from 3 to 6 is 4 frames.
    AddDecimalSymbol(symbols, prefix + "_TAG_" + tag.name + "_FRAMES", tag.to - tag.from + 1);
    AddDecimalSymbol(symbols, prefix + "_TAG_" + tag.name + "_DIRECTION", direction);
  }
}

// Reorders a map from plain rows into the board's pages. rows must hold 4 bytes for each of width
// * height cells. The pages come out one after another, left to right and then down, and pages is
// replaced, not added to.
void MakePagesOfRows(const std::vector<uint8_t>& rows, int64_t width, int64_t height, int32_t tile_size,
                     ScrollEntry empty, std::vector<uint8_t>& pages) {
  const int64_t cells = width * height;
  std::vector<ScrollEntry> entries(static_cast<size_t>(cells));
  for (int64_t i = 0; i < cells; ++i) entries[static_cast<size_t>(i)] = LoadEntry(rows.data() + i * 4);
  PageScan scan;
  MakePageScan(tile_size, scan);
  std::vector<uint8_t> empty_page(kPageBytes);
  // One page full of the empty entry is made once and handed to each MakePage call.
  FillPage(empty, empty_page.data());
  const PageGrid grid = PagesFor(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  pages.assign(grid.across * grid.down * kPageBytes, 0);
  for (uint64_t page_row = 0; page_row < grid.down; ++page_row) {
    for (uint64_t page_column = 0; page_column < grid.across; ++page_column) {
      // In a grid 2 across and 2 down, the page at row 1, column 0 starts at 2 * kPageBytes.
      MakePage(entries.data(), width, height, scan, page_column, page_row, empty_page.data(),
               pages.data() + (page_row * grid.across + page_column) * kPageBytes);
    }
  }
}

// Songs and sounds through SongBank: its driver and the songs' streams are
// the sound program, the songs' samples and then the sounds the bank. The
// sounds share one normalize, gain and trim there.
bool BankSongsAndSounds(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  if (!manifest.sound_program.empty()) {
    refusal = FormatText("%s: [set] sound_program and [[song]] don't go together: the songs come with SongBank's "
                         "driver, which is the sound program.\n",
                         manifest.path.c_str());
    return false;
  }
  // One BankSettings serves the whole call to BuildSoundSide, which is why the loop below refuses
  // a sound whose values differ from the first's. Without sounds, normalize, gain and trim keep
  // their defaults.
  BankSettings settings;
  settings.chip_rate = manifest.chip_rate;
  settings.rate_name = manifest.rate_name;
  std::vector<const char*> songs, sounds;
  // The lists hold pointers into the manifest's own strings, which must stay unchanged until
  // BuildSoundSide returns.
  for (const ManifestSong& song : manifest.songs) songs.push_back(song.file.c_str());
  for (size_t i = 0; i < manifest.sounds.size(); ++i) {
    const ManifestSound& sound = manifest.sounds[i];
    const ManifestSound& first = manifest.sounds[0];
    if (sound.normalize != first.normalize || sound.gain != first.gain || sound.trim != first.trim) {
      refusal = FormatText("%s:%u:%u: with songs, every sound takes the normalize, gain and trim of the first, "
                           "\"%s\".\n",
                           manifest.path.c_str(), sound.place.line, sound.place.column, first.name.c_str());
      return false;
    }
    sounds.push_back(sound.file.c_str());
    settings.normalize = sound.normalize;
    settings.gain = sound.gain;
    settings.trim = sound.trim;
  }
  SoundSide side;
  if (!BuildSoundSide(songs, sounds, settings, side, refusal)) return false;
  // Both copies take a fixed size, so the bank and the sound ROM in side must be at least that
  // long.
  std::memcpy(result.images->bank, side.bank.data(), kBankSize);
  std::memcpy(result.images->sound_program, side.sound_rom.data(), kSoundProgramBytes);
  for (size_t i = 0; i < manifest.songs.size(); ++i) {
    result.read_files.push_back(manifest.songs[i].file);
    // Songs are numbered from 0x81 in the manifest's order, so the third is 0x83. 0x80 is left for
    // STOP_SONG below.
    AddHexSymbol(result.symbols, "SONGS_" + SymbolPrefixOf(manifest.songs[i].name), 0x81 + i);
  }
  for (size_t i = 0; i < manifest.sounds.size(); ++i) {
    const ManifestSound& sound = manifest.sounds[i];
    // side.sounds follows the order of the manifest's sounds. The phrase is read from the report,
    // because the songs' samples come first in the bank and a sound's phrase need not be i + 1;
    // its command still is.
    const PhraseReport& report = side.sounds[i];
    const std::string prefix = SymbolPrefixOf(sound.name);
    result.read_files.push_back(sound.file);
    AddDecimalSymbol(result.symbols, prefix + "_PHRASE", report.phrase);
    AddDecimalSymbol(result.symbols, prefix + "_BYTES", report.bytes);
    AddDecimalSymbol(result.symbols, "SOUNDS_" + prefix, i + 1);  // the driver's command
    result.shown_sounds.push_back({sound.name, report.phrase, report.bytes,
                                   static_cast<double>(report.samples) / manifest.chip_rate});
  }
  AddHexSymbol(result.symbols, "STOP_ALL", 0x00);
  AddHexSymbol(result.symbols, "STOP_SONG", 0x80);
  AddDecimalSymbol(result.symbols, "SOUND_ROM_BYTES", side.rom_used);
  AddDecimalSymbol(result.symbols, "SOUNDS_BYTES", side.samples_used);
  // The min keeps this unsigned subtraction from wrapping should samples_used exceed the capacity.
  AddDecimalSymbol(result.symbols, "SOUNDS_FREE_BYTES", kBankCapacity - std::min(side.samples_used, kBankCapacity));
  return true;
}

// Without songs, each sound becomes one phrase in the manifest's order, numbered from 1, and its
// command is the same number. The sounds are converted one by one and laid end to end behind the
// phrase table.
bool BankSounds(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  if (!manifest.songs.empty()) return BankSongsAndSounds(manifest, result, refusal);
  if (manifest.sounds.size() > kMostPhrases) {
    refusal = FormatText("%zu sounds are more than the %zu phrases the chip plays.\n", manifest.sounds.size(),
                         kMostPhrases);
    return false;
  }
  uint8_t* bank = result.images->bank;
  BankWork work;
  size_t used = 0;
  for (size_t i = 0; i < manifest.sounds.size(); ++i) {
    const ManifestSound& sound = manifest.sounds[i];
    // Made anew for each sound, so here, unlike with songs, every sound keeps its own normalize,
    // gain and trim.
    BankSettings settings;
    settings.chip_rate = manifest.chip_rate;
    settings.rate_name = manifest.rate_name;
    settings.normalize = sound.normalize;
    settings.gain = sound.gain;
    settings.trim = sound.trim;
    ByteSource source;
    if (OpenFileSource(sound.file.c_str(), source) != OpenResult::kOpened) {
      refusal = FormatText("Unable to open %s: %s.\n", sound.file.c_str(), std::strerror(source.error));
      return false;
    }
    if (!ReadSound(source, sound.file.c_str(), settings.chip_rate, settings.trim, work.sound, refusal) ||
        !ShapeSound(work.sound, sound.file.c_str(), settings, work.target, refusal)) {
      return false;
    }
    result.read_files.push_back(sound.file);
    // Two samples share a byte, and an odd count rounds up: 5 samples take 3 bytes.
    const size_t bytes = (work.target.size() + 1) / 2;
    PhraseReport report;
    // A sound that does not fit is not placed, but its bytes still count. The loop therefore goes
    // on to the last sound, and the refusal below can tell how much room the whole list needs.
    if (used + bytes <= kBankCapacity) PlacePhrase(work.target, i + 1, kPhraseTableSize + used, bank, work, report);
    used += bytes;
    const std::string prefix = SymbolPrefixOf(sound.name);
    AddDecimalSymbol(result.symbols, prefix + "_PHRASE", i + 1);
    AddDecimalSymbol(result.symbols, prefix + "_BYTES", bytes);
    AddDecimalSymbol(result.symbols, "SOUNDS_" + prefix, i + 1);
    result.shown_sounds.push_back(
        {sound.name, i + 1, bytes, static_cast<double>(work.target.size()) / settings.chip_rate});
  }
  if (used > kBankCapacity) {
    // Twice the capacity is the number of samples it holds; divided by the chip's rate, that gives
    // seconds.
    refusal = FormatText("The sounds need %zu bytes, more than the %zu of the sample ROMs: they hold %.1f s at %d Hz.\n",
                         used, kBankCapacity, 2.0 * static_cast<double>(kBankCapacity) / manifest.chip_rate,
                         manifest.rate_name);
    return false;
  }
  AddDecimalSymbol(result.symbols, "SOUNDS_PHRASES", manifest.sounds.size());
  AddDecimalSymbol(result.symbols, "SOUNDS_BYTES", used);
  AddDecimalSymbol(result.symbols, "SOUNDS_FREE_BYTES", kBankCapacity - used);
  return true;
}

// Lays the data blocks one after another in the upper program space and gives each its address
// there. Blocks of 5 and 8 bytes go to offsets 0 and 6, and data_bytes ends as 14, the padding
// byte included.
bool PlaceData(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  const uint32_t start = manifest.board->upper_program_start;
  if (manifest.has_background) {
    std::vector<uint8_t> word(2);
    StorePaletteWord(word.data(), manifest.background);
    // The background colour joins the list as a block of one 2-byte word, so it is placed and gets
    // an address symbol like an asset's data. It is appended on each call, so PlaceData should run
    // once per result.
    result.data.push_back({"background", "COLOUR", "pal", std::move(word)});
  }
  size_t at = 0;
  for (AssetData& data : result.data) {
    // A duplicate takes no room and shares the address of the block it repeats. same_as must point
    // to an earlier entry, since a later one has no address yet at this point.
    if (data.same_as != SIZE_MAX) {
      data.address = result.data[data.same_as].address;
      continue;
    }
    // The 68000 faults on a word or long read at an odd address, so each block starts at an even
    // offset: 5 becomes 6.
    at += at % 2;
    // The min bounds the offset before it is narrowed to 32 bits. Such a clamped address is not
    // used, because the total is refused after the loop.
    data.address = start + static_cast<uint32_t>(std::min<size_t>(at, kUpperProgramBytes));
    if (at + data.bytes.size() <= kUpperProgramBytes) {
      std::memcpy(result.images->upper_program + at, data.bytes.data(), data.bytes.size());
    }
    at += data.bytes.size();
  }
  // Checked after the loop so that the message gives the full need. Data that fill the space
  // exactly are accepted.
  if (at > kUpperProgramBytes) {
    refusal = FormatText("The assets' data take %zu bytes, more than the %u of the program space from 0x%X.\n", at,
                         kUpperProgramBytes, start);
    return false;
  }
  result.data_bytes = static_cast<uint32_t>(at);
  return true;
}

// Splits the 68000's program over four ROM images and then settles the sound program: the driver
// that came with the songs, the built-in example, or the manifest's own file. Files that are read
// join read_files; the built-in example has none to add.
bool PlacePrograms(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  SetImages& images = *result.images;
  if (manifest.program.empty()) {
    refusal = FormatText("%s: [set] names no program; the set needs the 68000's program image.\n",
                         manifest.path.c_str());
    return false;
  }
  std::vector<uint8_t> program(kMaxProgramImageSize);
  size_t size = 0;
  if (!LoadWholeFile(manifest.program, "program image", program.data(), program.size(), size, refusal)) return false;
  result.read_files.push_back(manifest.program);
  // Each half covers two ROM images. Its first kSplitRomImageSize bytes go to image 0 or 1, the
  // next ones to image 2 or 3, so images 0 and 1 together hold the start of the program.
  std::vector<uint8_t> odd(kSplitBlockSize), even(kSplitBlockSize);
  SplitOddEven(program.data(), size, odd.data(), even.data());
  // OddRom1, EvenRom1, OddRom2, EvenRom2 as Wendrel writes them.
  std::memcpy(images.program[0], odd.data(), kSplitRomImageSize);
  std::memcpy(images.program[1], even.data(), kSplitRomImageSize);
  std::memcpy(images.program[2], odd.data() + kSplitRomImageSize, kSplitRomImageSize);
  std::memcpy(images.program[3], even.data() + kSplitRomImageSize, kSplitRomImageSize);
  if (!manifest.songs.empty()) return true;  // SongBank's driver, placed with the songs
  if (manifest.sound_program.empty()) {
    std::memcpy(images.sound_program, kExampleSoundProgram, kExampleSoundProgramSize);
    return true;
  }
  if (!LoadWholeFile(manifest.sound_program, "sound program image", images.sound_program, kSoundProgramBytes, size,
                     refusal)) {
    return false;
  }
  result.read_files.push_back(manifest.sound_program);
  return true;
}

// Writes the symbols that depend on the finished layout, so the layers' used_end values and
// PlaceData's results must be final. A block's name joins its asset, its field and ADDRESS, as in
// HERO_PALETTE_ADDRESS.
void AddSetSymbols(const Manifest& manifest, RomSetResult& result) {
  std::vector<Symbol>& symbols = result.symbols;
  for (const AssetData& data : result.data) {
    AddHexSymbol(symbols, SymbolPrefixOf(data.asset) + "_" + data.field + "_ADDRESS", data.address);
  }
  if (manifest.has_background) AddHexSymbol(symbols, "BACKGROUND_COLOUR", manifest.background);
  for (size_t layer = 0; layer < kBoardLayers; ++layer) {
    const LayerCodeRange& range = manifest.board->ranges[layer];
    // An unused layer has a used_end of 0; starting from the range's first offset reports the
    // whole range as free, not more than it holds.
    const uint32_t used = std::max(result.used_end[layer], FirstOffsetOfRange(range));
    AddDecimalSymbol(symbols, SymbolPrefixOf(range.name) + "_FREE_BYTES", EndOffsetOfRange(range) - used);
  }
  AddHexSymbol(symbols, "DATA_ADDRESS", manifest.board->upper_program_start);
  AddDecimalSymbol(symbols, "DATA_BYTES", result.data_bytes);
  // This cannot wrap below zero, since PlaceData sets data_bytes only when the data fit the space.
  AddDecimalSymbol(symbols, "DATA_FREE_BYTES", kUpperProgramBytes - result.data_bytes);
}
