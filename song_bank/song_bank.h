#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_bank/sample_bank.h"
#include "song_bank/song_stream.h"

// The board's whole sound side from songs (VGM files) and sounds (as
// SampleBank reads them): the sound CPU's ROM, holding the driver, its data
// table and the songs' streams, and the OKI's bank, holding every sample the
// songs play (each distinct one once) and then the sounds.

constexpr size_t kSoundRomSize = 65536;
constexpr size_t kMostSongs = 127;
constexpr size_t kMostSounds = 127;

// A song's file: a name ending in .vgm or .vgz (any case).
bool IsSongFile(const char* path);

struct SongReport {
  uint64_t end_sample = 0;
  bool loops = false;
  uint64_t loop_sample = 0;
  size_t writes = 0;        // in its stream
  size_t bytes = 0;         // of its stream
  size_t samples = 0;       // distinct samples it plays
  size_t command_bytes = 0; // of its VGM, data blocks left out
};

struct SoundSide {
  std::vector<uint8_t> sound_rom;  // kSoundRomSize bytes
  std::vector<uint8_t> bank;       // kBankSize bytes: the two sample ROM images one after the other
  size_t rom_used = 0;             // bytes of the sound ROM in use
  size_t samples_used = 0;         // bytes of sample data in the bank
  std::vector<SongReport> songs;
  std::vector<PhraseReport> sounds;
  // Where the driver's tables are, for tests.
  uint32_t wait_table_at = 0;
  uint32_t song_table_at = 0;
};

// songs and sounds are file names, in the order of their numbers. false with
// one line in refusal: more than 127 songs or sounds, a song refused by the
// VGM reader, a song whose OKI runs at another rate than the sounds, a
// phrase a song plays that its data leave empty, samples or streams that
// do not fit.
bool BuildSoundSide(const std::vector<const char*>& songs, const std::vector<const char*>& sounds,
                    const BankSettings& settings, SoundSide& side, std::string& refusal);

// "theme.vgm: song 1, 2:31.40, loop from 0:12.00, 4210 writes, 6120 bytes, 3 samples\n"
std::string DescribeSong(const char* name, size_t number, const SongReport& report);
