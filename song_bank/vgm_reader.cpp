/*
 * Turns the bytes of a VGM file into a VgmSong, and refuses with one line of text a file that is
 * damaged or that needs a chip, clock or version it doesn't take. LoadVgmFile brings a file into
 * memory and sends it through UnpackGzip when it begins with gzip's signature; ReadVgm works on
 * bytes already in memory. There ReadHeader must run first, since it finds the first command and
 * the loop point. One pass over the commands then adds up the time, collects the register writes
 * and hands data blocks to ReadDataBlock. The helpers share a Reading, through which they set the
 * caller's refusal.
 */
#include "song_bank/vgm_reader.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/console.h"
#include "common/file_input.h"

namespace {

// Puts the value together low byte first, so neither the alignment of the address nor the
// machine's byte order matters: 71 01 00 00 gives 0x171. The caller must know that four bytes are
// there.
uint32_t Read32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// A clock field of the header, zero past the header's end (the data start).
uint32_t HeaderField(const uint8_t* data, size_t header_end, size_t offset) {
  // ReadHeader has checked that header_end lies within the file, so this test also keeps the read
  // inside the data. With the data starting at 0x40, the field at 0x3C is still read (0x3C + 4 =
  // 0x40), while the one at 0x98 counts as 0.
  return offset + 4 <= header_end ? Read32(data + offset) : 0;
}

// ReadHeader stops at the first entry whose clock isn't zero, so the table's order decides which
// chip the refusal names when a file uses several.
struct ChipClock {
  size_t offset;
  const char* chip;
};

// The chips whose clocks the header gives, the board's two aside.
constexpr ChipClock kOtherChips[] = {
    {0x0C, "SN76489"},  {0x10, "YM2413"},   {0x2C, "YM2612"},     {0x38, "SegaPCM"},  {0x40, "RF5C68"},
    {0x44, "YM2203"},   {0x48, "YM2608"},   {0x4C, "YM2610"},     {0x50, "YM3812"},   {0x54, "YM3526"},
    {0x58, "Y8950"},    {0x5C, "YMF262"},   {0x60, "YMF278B"},    {0x64, "YMF271"},   {0x68, "YMZ280B"},
    {0x6C, "RF5C164"},  {0x70, "PWM"},      {0x74, "AY8910"},     {0x80, "GameBoy DMG"}, {0x84, "NES APU"},
    {0x88, "MultiPCM"}, {0x8C, "uPD7759"},  {0x90, "OKIM6258"},   {0x9C, "K051649"},  {0xA0, "K054539"},
    {0xA4, "HuC6280"},  {0xA8, "C140"},     {0xAC, "K053260"},    {0xB0, "Pokey"},    {0xB4, "QSound"},
    {0xB8, "SCSP"},     {0xC0, "WonderSwan"}, {0xC4, "VSU"},      {0xC8, "SAA1099"},  {0xCC, "ES5503"},
    {0xD0, "ES5506"},   {0xD8, "X1-010"},   {0xDC, "C352"},       {0xE0, "GA20"},
};

// The chip a command of another chip writes to, or nullptr.
const char* CommandChip(uint8_t command) {
  // Each table is indexed by the command less the first command of its range. The nullptr entries
  // are the board's own chips, 0x54 in k50 and 0xB8 in kB0, which ReadVgm handles before it asks
  // here.
  static const char* const k50[16] = {"SN76489", "YM2413", "YM2612", "YM2612", nullptr, "YM2203", "YM2608", "YM2608",
                                      "YM2610",  "YM2610", "YM3812", "YM3526", "Y8950", "YMZ280B", "YMF262", "YMF262"};
  static const char* const kB0[16] = {"RF5C68",   "RF5C164", "PWM",     "GameBoy DMG", "NES APU", "MultiPCM",
                                      "uPD7759",  "OKIM6258", nullptr,  "HuC6280",     "K053260", "Pokey",
                                      "WonderSwan", "SAA1099", "ES5506", "GA20"};
  static const char* const kC0[9] = {"SegaPCM", "RF5C68", "RF5C164", "MultiPCM", "QSound", "SCSP", "WonderSwan", "VSU",
                                     "X1-010"};
  static const char* const kD0[7] = {"YMF278B", "YMF271", "K051649", "K054539", "C140", "ES5503", "ES5506"};
  if (command == 0x4F) return "SN76489";
  if (command >= 0x50 && command <= 0x5F) return k50[command - 0x50];
  if (command >= 0x80 && command <= 0x8F) return "YM2612";
  if (command >= 0x90 && command <= 0x95) return "DAC stream";
  if (command == 0xA0) return "AY8910";
  if (command >= 0xB0 && command <= 0xBF) return kB0[command - 0xB0];
  if (command >= 0xC0 && command <= 0xC8) return kC0[command - 0xC0];
  if (command >= 0xD0 && command <= 0xD6) return kD0[command - 0xD0];
  if (command == 0xE0) return "YM2612";
  if (command == 0xE1) return "C352";
  if (command == 0x68) return "PCM RAM";
  return nullptr;
}

// The bytes of a command with its operands; 0 for a command the format
// doesn't have. Data blocks (0x67) are sized apart.
size_t CommandLength(uint8_t command) {
  // Commands that ReadVgm merely passes over need their true length too: a wrong one would make it
  // take operands for commands from there on.
  if (command >= 0x70 && command <= 0x8F) return 1;
  if (command >= 0x30 && command <= 0x3F) return 2;
  // Must come before the range 0x40 to 0x5F, which holds both of these commands and would give
  // them three bytes instead of two.
  if (command == 0x4F || command == 0x50) return 2;
  if (command >= 0x40 && command <= 0x5F) return 3;
  if (command == 0x61) return 3;
  if (command == 0x62 || command == 0x63 || command == 0x66) return 1;
  if (command == 0x68) return 12;
  if (command == 0x90 || command == 0x91 || command == 0x95) return 5;
  if (command == 0x92) return 6;
  if (command == 0x93) return 11;
  if (command == 0x94) return 2;
  if (command >= 0xA0 && command <= 0xBF) return 3;
  if (command >= 0xC0 && command <= 0xDF) return 4;
  if (command >= 0xE0) return 5;
  return 0;
}

// The chip of a data block's type, for the refusal.
std::string DataBlockChip(uint8_t type) {
  // Types 0x00 to 0x07 index kStreams and 0x80 to 0x93 index kRoms, so 0x86 is kRoms[6], the
  // YMZ280B; other types are named by their number. The OKIM6295 entry only holds the place of
  // 0x8B, which ReadDataBlock doesn't send here.
  static const char* const kStreams[8] = {"YM2612", "RF5C68", "RF5C164", "PWM", "OKIM6258", "HuC6280", "SCSP", "NES APU"};
  static const char* const kRoms[20] = {"SegaPCM", "YM2608", "YM2610", "YM2610", "YMF278B", "YMF271", "YMZ280B",
                                        "YMF278B", "Y8950", "MultiPCM", "uPD7759", "OKIM6295", "K054539", "C140",
                                        "K053260", "QSound", "ES5506", "X1-010", "C352", "GA20"};
  if (type < 0x40 && (type & 0x3F) < 8) return kStreams[type];
  if (type >= 0x80 && type < 0x80 + 20) return kRoms[type - 0x80];
  return FormatText("a chip of data type 0x%02X", type);
}

// Accepts a clock within half a percent of the board's: 995000 to 1005000 Hz for a board clock of
// 1000000. The difference is taken in double because an unsigned one would wrap when the clock is
// the lower of the two.
bool ClockNear(uint32_t clock, uint32_t board) {
  return std::fabs(static_cast<double>(clock) - board) <= board * 0.005;
}

// Owns nothing: the data, the name and the refusal string belong to ReadVgm's caller and must
// outlive it.
struct Reading {
  const uint8_t* data;
  size_t size;
  const char* name;
  std::string& refusal;
};

// Returns false in every case, so that a failed check can set the refusal and leave in a single
// return statement; Lacks does the same.
bool Damaged(Reading& reading, const std::string& what) {
  reading.refusal = FormatText("%s is damaged: %s.\n", PrintableText(reading.name).c_str(), what.c_str());
  return false;
}

bool Lacks(Reading& reading, const std::string& chip, const std::string& where) {
  reading.refusal = FormatText("%s uses a %s (%s), which the board lacks: it has a YM2151 and an OKIM6295.\n",
                               PrintableText(reading.name).c_str(), chip.c_str(), where.c_str());
  return false;
}

// Gives data_start and loop_at as offsets from the file's start, with loop_at 0 for a song without
// a loop. The data start has to be settled before any clock is looked at, because HeaderField uses
// it as the header's end.
bool ReadHeader(Reading& reading, VgmSong& song, size_t& data_start, size_t& loop_at) {
  const uint8_t* data = reading.data;
  if (reading.size < 4 || std::memcmp(data, "Vgm ", 4) != 0) {
    reading.refusal = FormatText("%s is not a VGM file: it does not begin with \"Vgm \".\n", PrintableText(reading.name).c_str());
    return false;
  }
  // Makes the direct reads below fit, the last of which ends at 0x38.
  if (reading.size < 0x40) return Damaged(reading, FormatText("its header is cut short at %zu bytes", reading.size));
  song.version = Read32(data + 0x08);
  // The version's hex digits read as decimal ones: 0x151 is 1.51, which is why the refusal prints
  // it with %x.
  if (song.version < 0x150 || song.version > 0x171) {
    reading.refusal = FormatText("%s is VGM version %x.%02x; SongBank reads versions 1.50 to 1.71.\n",
                                 PrintableText(reading.name).c_str(), song.version >> 8, song.version & 0xFF);
    return false;
  }
  const uint32_t data_offset = Read32(data + 0x34);
  // The offset counts from its own field at 0x34, so 0x0C means 0x40, the same place a zero offset
  // stands for.
  data_start = data_offset == 0 ? 0x40 : 0x34 + static_cast<size_t>(data_offset);
  if (data_start < 0x38 || data_start > reading.size) {
    return Damaged(reading, FormatText("its data offset 0x%X is past its end (%zu bytes)", data_offset, reading.size));
  }
  const size_t header_end = data_start;
  const uint32_t loop_offset = Read32(data + 0x1C);
  loop_at = 0;
  if (loop_offset != 0) {
    // Counts from its own field at 0x1C, so a loop point is never 0 and loop_at can use 0 for no
    // loop.
    loop_at = 0x1C + static_cast<size_t>(loop_offset);
    if (loop_at >= reading.size) {
      return Damaged(reading, FormatText("its loop offset 0x%X is past its end (%zu bytes)", loop_offset, reading.size));
    }
  }
  for (const ChipClock& other : kOtherChips) {
    if ((HeaderField(data, header_end, other.offset) & 0x3FFFFFFF) != 0) {
      return Lacks(reading, other.chip, FormatText("its clock at 0x%02zX in the header", other.offset));
    }
  }
  const uint32_t ym = HeaderField(data, header_end, 0x30);
  // Bit 30 of a clock field marks a second chip of the kind, and bit 31 of the OKI's gives the
  // level of its pin 7. Both are masked off before a clock is compared with the board's.
  if ((ym & 0x40000000) != 0) return Lacks(reading, "second YM2151", "bit 30 of its clock");
  const uint32_t ym_clock = ym & 0x3FFFFFFF;
  // A zero clock means the song doesn't use the chip and is accepted here; only a file with both
  // clocks zero is refused, further down.
  if (ym_clock != 0 && !ClockNear(ym_clock, kYm2151Clock)) {
    reading.refusal = FormatText("%s has a YM2151 clock of %u Hz; the board's runs at %u Hz.\n",
                                 PrintableText(reading.name).c_str(), ym_clock, kYm2151Clock);
    return false;
  }
  const uint32_t oki = HeaderField(data, header_end, 0x98);
  if ((oki & 0x40000000) != 0) return Lacks(reading, "second OKIM6295", "bit 30 of its clock");
  const uint32_t oki_clock = oki & 0x3FFFFFFF;
  if (oki_clock != 0 && !ClockNear(oki_clock, kOkiClock)) {
    reading.refusal = FormatText("%s has an OKIM6295 clock of %u Hz; the board's runs at %u Hz.\n",
                                 PrintableText(reading.name).c_str(), oki_clock, kOkiClock);
    return false;
  }
  song.oki_pin7_high = (oki & 0x80000000u) != 0;
  if (ym_clock == 0 && oki_clock == 0) {
    reading.refusal = FormatText("%s names neither a YM2151 nor an OKIM6295 clock: there is nothing for the board to play.\n",
                                 PrintableText(reading.name).c_str());
    return false;
  }
  return true;
}

// A data block at `at` (0x67 0x66 tt ssssssss data): the OKI's ROM goes
// into song.oki_rom; any other chip's data is refused.
bool ReadDataBlock(Reading& reading, size_t at, VgmSong& song, size_t& length) {
  if (at + 7 > reading.size) return Damaged(reading, FormatText("the data block at 0x%zX is cut short", at));
  if (reading.data[at + 1] != 0x66) return Damaged(reading, FormatText("the data block at 0x%zX lacks its 0x66", at));
  const uint8_t type = reading.data[at + 2];
  const uint32_t block_size = Read32(reading.data + at + 3) & 0x7FFFFFFF;
  // Compared by subtraction, which can't wrap because the check above found the seven bytes of the
  // block's head within the file.
  if (block_size > reading.size - at - 7) {
    return Damaged(reading, FormatText("the data block at 0x%zX of %u bytes runs past its end", at, block_size));
  }
  length = 7 + static_cast<size_t>(block_size);
  if (type != 0x8B) return Lacks(reading, DataBlockChip(type), FormatText("the data block at 0x%zX", at));
  if ((Read32(reading.data + at + 3) & 0x80000000u) != 0) {
    return Lacks(reading, "second OKIM6295", FormatText("the data block at 0x%zX", at));
  }
  // The block's first eight bytes aren't sample data: the start address is in the second four. A
  // block_size of 0x108 with start 0x1000 therefore fills 0x1000 to 0x10FF.
  if (block_size < 8) return Damaged(reading, FormatText("the OKIM6295 data block at 0x%zX is cut short", at));
  const uint32_t start = Read32(reading.data + at + 11);
  const size_t bytes = block_size - 8;
  // The first test keeps kOkiRomSize - start from wrapping in the second. A start of 0x3FF00
  // leaves room for 0x100 bytes; one more is refused.
  if (start > kOkiRomSize || bytes > kOkiRomSize - start) {
    reading.refusal = FormatText("%s holds OKIM6295 data at 0x%X to 0x%zX, past the chip's %zu bytes.\n",
                                 PrintableText(reading.name).c_str(), start, start + bytes, kOkiRomSize);
    return false;
  }
  std::memcpy(song.oki_rom.data() + start, reading.data + at + 15, bytes);
  // A sum over the blocks: bytes that two blocks both write are counted twice, and the later
  // block's data stay in the ROM.
  song.oki_rom_bytes += bytes;
  return true;
}

}  // namespace

// The song is reset first, so one used before can be passed in. After a false return it may hold
// part of the file's writes and must not be used.
bool ReadVgm(const uint8_t* data, size_t size, const char* name, VgmSong& song, std::string& refusal) {
  Reading reading{data, size, name, refusal};
  song = VgmSong{};
  song.oki_rom.assign(kOkiRomSize, 0);
  size_t at = 0, loop_at = 0;
  if (!ReadHeader(reading, song, at, loop_at)) return false;
  // Taken before the loop, while at is still the data start and so the header's end; the loop
  // moves it on.
  const bool has_ym = (HeaderField(data, at, 0x30) & 0x3FFFFFFF) != 0;
  const bool has_oki = (HeaderField(data, at, 0x98) & 0x3FFFFFFF) != 0;
  uint64_t time = 0;
  while (true) {
    if (at >= size) return Damaged(reading, "its commands end without the end command 0x66");
    // Tested before the command at this place is carried out, so a write there belongs to the
    // loop. If no write follows, loop_write equals writes.size().
    if (loop_at != 0 && at == loop_at) {
      song.loops = true;
      song.loop_sample = time;
      song.loop_write = song.writes.size();
    }
    const uint8_t command = data[at];
    if (command == 0x67) {
      size_t length = 0;
      if (!ReadDataBlock(reading, at, song, length)) return false;
      // A loop point must be the first byte of a block or command. One equal to at was taken
      // above, so only a place strictly inside is refused.
      if (loop_at > at && loop_at < at + length) {
        return Damaged(reading, FormatText("its loop offset points into the data block at 0x%zX", at));
      }
      at += length;
      continue;
    }
    const size_t length = CommandLength(command);
    if (length == 0) return Damaged(reading, FormatText("the byte 0x%02X at 0x%zX is no command", command, at));
    if (at + length > size) return Damaged(reading, FormatText("the command 0x%02X at 0x%zX is cut short", command, at));
    if (loop_at > at && loop_at < at + length) {
      return Damaged(reading, FormatText("its loop offset points into the command at 0x%zX", at));
    }
    // Added before the end command leaves the loop, so the byte of 0x66 is counted too.
    song.command_bytes += length;
    const uint8_t* operands = data + at + 1;
    if (command == 0x66) break;
    if (command == 0x54) {
      if (!has_ym) return Damaged(reading, FormatText("it writes to a YM2151 at 0x%zX but gives it no clock", at));
      song.writes.push_back({time, VgmChip::kYm2151, operands[0], operands[1]});
    } else if (command == 0xB8) {
      if ((operands[0] & 0x80) != 0) return Lacks(reading, "second OKIM6295", FormatText("the command at 0x%zX", at));
      if (!has_oki) return Damaged(reading, FormatText("it writes to an OKIM6295 at 0x%zX but gives it no clock", at));
      song.writes.push_back({time, VgmChip::kOki, operands[0], operands[1]});
    } else if (command == 0x61) {
      // A 16-bit wait, low byte first: the operands 10 27 wait 0x2710, or 10000 samples.
      time += static_cast<uint64_t>(operands[0]) | static_cast<uint64_t>(operands[1]) << 8;
    } else if (command == 0x62) {
      // One sixtieth of a second at 44100 Hz; the 882 of the next command is one fiftieth.
      time += 735;
    } else if (command == 0x63) {
      time += 882;
    } else if (command >= 0x70 && command <= 0x7F) {
      // The low digit plus one: 0x70 waits 1 sample and 0x7F waits 16.
      time += static_cast<uint64_t>(command - 0x6F);
    } else if (command == 0xA4) {
      // Has to come before the range below, which would look up 0x54, get nullptr and hand that to
      // %s. The other commands of the range name their chip this way: 0xA1 looks up 0x51, the
      // YM2413.
      return Lacks(reading, "second YM2151", FormatText("the command 0xA4 at 0x%zX", at));
    } else if (command >= 0xA1 && command <= 0xAF) {
      return Lacks(reading, FormatText("second %s", CommandChip(static_cast<uint8_t>(command - 0x50))),
                   FormatText("the command 0x%02X at 0x%zX", command, at));
    } else if (const char* chip = CommandChip(command); chip != nullptr) {
      return Lacks(reading, chip, FormatText("the command 0x%02X at 0x%zX", command, at));
    }
    // Any other command is one the format keeps for later: passed over.
    at += length;
  }
  song.end_sample = time;
  // Reached when the loop point lies before the first command or after the end command, where the
  // walk never stops. Taking off 0x1C gives back the offset as the header has it.
  if (loop_at != 0 && !song.loops) {
    return Damaged(reading, FormatText("its loop offset 0x%zX is at no command", loop_at - 0x1C));
  }
  if (song.loops && song.loop_sample >= song.end_sample) {
    return Damaged(reading, "its loop starts at its end: the loop plays nothing");
  }
  return true;
}

bool UnpackGzip(const uint8_t* data, size_t size, const char* name, std::vector<uint8_t>& bytes, std::string& refusal) {
  z_stream stream = {};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    refusal = FormatText("Unable to unpack %s: zlib would not start.\n", PrintableText(name).c_str());
    return false;
  }
  bytes.resize(1 << 20);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  size_t produced = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // The buffer starts at 1 MiB and doubles each time it is full, so five doublings bring it to
    // kLargestVgm. This bounds the memory a small packed file can claim.
    if (produced == bytes.size()) {
      if (bytes.size() >= kLargestVgm) {
        inflateEnd(&stream);
        refusal = FormatText("%s unpacks to more than %zu bytes, larger than any song the board holds.\n",
                             PrintableText(name).c_str(), kLargestVgm);
        return false;
      }
      bytes.resize(bytes.size() * 2);
    }
    // Set again on every pass, because resize may have moved the buffer.
    stream.next_out = bytes.data() + produced;
    stream.avail_out = static_cast<uInt>(bytes.size() - produced);
    result = inflate(&stream, Z_NO_FLUSH);
    produced = bytes.size() - stream.avail_out;
    // zlib reports Z_BUF_ERROR when it can make no progress. With no input left the stream has
    // stopped before its end, so it is refused as broken data.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_DATA_ERROR;  // cut short
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      refusal = FormatText("%s is damaged: its gzip data %s.\n", PrintableText(name).c_str(),
                           result == Z_DATA_ERROR ? "are cut short or broken" : "can't be unpacked");
      return false;
    }
  }
  inflateEnd(&stream);
  bytes.resize(produced);
  return true;
}

bool LoadVgmFile(const char* path, std::vector<uint8_t>& bytes, std::string& refusal) {
  ByteSource source;
  if (OpenFileSource(path, source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to open %s: %s.\n", PrintableText(path).c_str(), std::strerror(source.error));
    return false;
  }
  // Checked before the buffer is allocated, so the size of a huge file is never asked for as
  // memory.
  if (source.size > kLargestVgm) {
    refusal = FormatText("%s holds %llu bytes, larger than any song the board holds (%zu).\n", PrintableText(path).c_str(),
                         static_cast<unsigned long long>(source.size), kLargestVgm);
    return false;
  }
  std::vector<uint8_t> file(static_cast<size_t>(source.size));
  const size_t got = ReadSourceAt(source, 0, file.data(), file.size());
  // A read can come up short without an error code; EIO then stands in, so that the refusal
  // doesn't give the text for error 0.
  if (got != file.size()) {
    refusal = FormatText("Unable to read %s: %s.\n", PrintableText(path).c_str(),
                         std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  if (file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B) return UnpackGzip(file.data(), file.size(), path, bytes, refusal);
  bytes = std::move(file);
  return true;
}
