#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A VGM file (versions 1.50 to 1.71) of the board's two sound chips: every
// YM2151 and OKI MSM6295 register write with its time in samples at
// 44100 Hz, the loop point, and the OKI's ROM from the file's data blocks.

constexpr uint32_t kVgmRate = 44100;
constexpr uint32_t kYm2151Clock = 3579545;
constexpr uint32_t kOkiClock = 1000000;
constexpr size_t kOkiRomSize = 262144;  // the MSM6295's 18-bit address space
// The largest file the reader takes, packed or not: a VGM is a few hundred
// KiB; 32 MiB is room for any song the board can hold.
constexpr size_t kLargestVgm = 32u << 20;

enum class VgmChip : uint8_t { kYm2151, kOki };

struct VgmWrite {
  uint64_t sample = 0;  // the time, in samples at 44100 Hz from the song's start
  VgmChip chip = VgmChip::kYm2151;
  uint8_t reg = 0;  // for the OKI: 0 is its command register
  uint8_t value = 0;
};

struct VgmSong {
  uint32_t version = 0;  // 0x171 for 1.71
  std::vector<VgmWrite> writes;
  uint64_t end_sample = 0;  // the time of the end command: the song's length
  bool loops = false;
  uint64_t loop_sample = 0;  // where the loop starts (when loops)
  size_t loop_write = 0;     // writes[loop_write] is the first write of the loop
  bool oki_pin7_high = false;
  size_t command_bytes = 0;        // the bytes of the commands, data blocks left out
  std::vector<uint8_t> oki_rom;    // kOkiRomSize bytes, zero where no data block wrote
  size_t oki_rom_bytes = 0;        // the bytes the data blocks wrote into it
};

// Reads a whole VGM in memory; name is the file's name for the refusal.
// false with one line in refusal: not a VGM, a version it doesn't read,
// damaged (an offset past the end, a command cut short, a data block past
// the end), a chip the board lacks (named), a clock other than the board's.
bool ReadVgm(const uint8_t* data, size_t size, const char* name, VgmSong& song, std::string& refusal);

// Loads a .vgm file, or a .vgz (gzip) unpacked, whatever its name: a file
// that begins with gzip's signature is unpacked. false with one line in
// refusal.
bool LoadVgmFile(const char* path, std::vector<uint8_t>& bytes, std::string& refusal);

// Unpacks gzip data in memory (at most kLargestVgm bytes). false with one
// line in refusal, naming name.
bool UnpackGzip(const uint8_t* data, size_t size, const char* name, std::vector<uint8_t>& bytes, std::string& refusal);
