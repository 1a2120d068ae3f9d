/*
 * Builds songs as VGM files for the tests and works out which chip writes a player should make of
 * them, and in which driver tick. YmWrite and OkiWrite record an event twice in a VgmMaker, as
 * command bytes for FinishVgm and as a timed write for ExpectedWrites, so the file and the
 * expectation come from the same calls. Time is a running count of samples, 44100 a second, which
 * WaitSamples moves on, so a write takes the time of the waits called before it. ModelDriver goes
 * the other way: it interprets the packed stream in a sound ROM image and gives the tick of each
 * write, in the time units of TickOfSample.
 */
#include "tests/song_support.h"

#include <cstring>

namespace {

// Stores little-endian over four bytes that must be there already; it does not grow the vector.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

uint32_t Get16(const Bytes& bytes, size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); }

}  // namespace

void YmWrite(VgmMaker& vgm, uint8_t reg, uint8_t value) {
  vgm.commands.insert(vgm.commands.end(), {0x54, reg, value});
  vgm.writes.push_back({vgm.samples, false, reg, value});
}

// Writes to registers other than 0 go into the file, but ExpectedWrites drops them.
void OkiWrite(VgmMaker& vgm, uint8_t reg, uint8_t value) {
  vgm.commands.insert(vgm.commands.end(), {0xB8, reg, value});
  vgm.writes.push_back({vgm.samples, true, reg, value});
}

// Encodes the wait in the shortest commands that fit, and nothing for 0. 66270 samples become 0x61
// with 65535, then the one-byte 0x62 for the 735 left.
void WaitSamples(VgmMaker& vgm, uint32_t samples) {
  vgm.samples += samples;
  while (samples > 0) {
    if (samples == 735 || samples == 882) {
      vgm.commands.push_back(samples == 735 ? 0x62 : 0x63);
      return;
    }
    if (samples <= 16) {
      vgm.commands.push_back(static_cast<uint8_t>(0x70 + samples - 1));
      return;
    }
    const uint32_t step = samples > 65535 ? 65535 : samples;
    vgm.commands.insert(vgm.commands.end(), {0x61, static_cast<uint8_t>(step & 0xFF), static_cast<uint8_t>(step >> 8)});
    samples -= step;
  }
}

// Call it before the loop's first write: it keeps the same point as a byte offset for the file,
// and as a write index and a sample time for ExpectedWrites.
void MarkLoop(VgmMaker& vgm) {
  vgm.loops = true;
  vgm.loop_at = vgm.commands.size();
  vgm.loop_write = vgm.writes.size();
  vgm.loop_sample = vgm.samples;
}

void AddOkiRom(VgmMaker& vgm, const Bytes& rom, uint32_t start) {
  Bytes block = {0x67, 0x66, 0x8B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The block's size counts the two 32-bit fields ahead of the data, the whole ROM's size and the
  // start address, hence the 8.
  Put32(block, 3, static_cast<uint32_t>(8 + rom.size()));
  Put32(block, 7, 262144);
  Put32(block, 11, start);
  block.insert(block.end(), rom.begin(), rom.end());
  vgm.commands.insert(vgm.commands.end(), block.begin(), block.end());
}

Bytes FinishVgm(const VgmMaker& vgm) {
  Bytes file(0x100 + vgm.commands.size() + 1, 0);
  std::memcpy(file.data(), "Vgm ", 4);
  Put32(file, 0x08, 0x171);
  Put32(file, 0x18, static_cast<uint32_t>(vgm.samples));
  if (vgm.loops) {
    // VGM offsets are relative to the field that holds them: a loop at command byte 0x40 lies at
    // 0x140 in the file and is stored as 0x124. Without a loop both fields stay 0, which ReadYmVgm
    // takes as no loop.
    Put32(file, 0x1C, static_cast<uint32_t>(0x100 + vgm.loop_at - 0x1C));
    Put32(file, 0x20, static_cast<uint32_t>(vgm.samples - vgm.loop_sample));
  }
  Put32(file, 0x30, vgm.ym_clock);
  Put32(file, 0x34, 0x100 - 0x34);
  Put32(file, 0x98, vgm.oki_clock);
  std::copy(vgm.commands.begin(), vgm.commands.end(), file.begin() + 0x100);
  file.back() = 0x66;
  Put32(file, 0x04, static_cast<uint32_t>(file.size() - 4));
  return file;
}

// Fills in the writes, their times and the loop, but no command bytes, so the result suits
// ExpectedWrites and not FinishVgm. A command outside the YM2151's writes and the waits fails the
// test and ends the reading.
VgmMaker ReadYmVgm(const Bytes& file) {
  VgmMaker vgm;
  const size_t data = 0x34 + Get32(file, 0x34);
  const size_t loop = Get32(file, 0x1C) == 0 ? 0 : 0x1C + Get32(file, 0x1C);
  size_t at = data;
  while (at < file.size() && file[at] != 0x66) {
    // Checked before the command is read, so that loop_write is the index of the first write
    // inside the loop.
    if (at == loop) MarkLoop(vgm);
    const uint8_t command = file[at];
    if (command == 0x54) {
      vgm.writes.push_back({vgm.samples, false, file[at + 1], file[at + 2]});
      at += 3;
    } else if (command == 0x61) {
      vgm.samples += Get16(file, at + 1);
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      vgm.samples += command == 0x62 ? 735 : 882;
      ++at;
    } else if (command >= 0x70 && command <= 0x7F) {
      vgm.samples += command - 0x6Fu;
      ++at;
    } else {
      ADD_FAILURE() << "command " << int{command} << " at " << at;
      break;
    }
  }
  return vgm;
}

// The board test compares the phrase found in the sample ROM with these bytes, so the result must
// depend on the number alone. The mask 0x77 applies only to phrases other than 1.
Bytes TrackerPhrase(int phrase) {
  // A few hundred bytes of nibbles that swing, different for each phrase.
  Bytes bytes(phrase == 1 ? 600 : 900);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(phrase == 1 ? (i % 8 < 4 ? 0x11 : 0x99) : (i * 37 + 5) & 0x77);
  }
  return bytes;
}

// With oki_channels 0 the song has no OKI clock, ROM or writes. A loop_rows outside 0 to rows - 1
// gives a song that does not loop.
VgmMaker MakeTrackerSong(int rows, int loop_rows, uint8_t oki_channels) {
  VgmMaker vgm;
  if (oki_channels != 0) {
    vgm.oki_clock = 0x80000000u | 1000000;
    // The phrase table: phrase 1 at 0x400, phrase 2 after it.
    const Bytes one = TrackerPhrase(1), two = TrackerPhrase(2);
    Bytes rom(0x400 + one.size() + two.size(), 0);
    const uint32_t starts[2] = {0x400, static_cast<uint32_t>(0x400 + one.size())};
    const uint32_t ends[2] = {static_cast<uint32_t>(0x400 + one.size() - 1),
                              static_cast<uint32_t>(0x400 + one.size() + two.size() - 1)};
    for (int p = 0; p < 2; ++p) {
      for (int b = 0; b < 3; ++b) {
        // Eight bytes an entry, from entry 1: start and inclusive end, three bytes each, high byte
        // first. Phrase 1 has 600 bytes, so it runs from 0x400 to 0x657 and phrase 2 starts at
        // 0x658.
        rom[8 * (p + 1) + static_cast<size_t>(b)] = static_cast<uint8_t>(starts[p] >> (16 - 8 * b));
        rom[8 * (p + 1) + 3 + static_cast<size_t>(b)] = static_cast<uint8_t>(ends[p] >> (16 - 8 * b));
      }
    }
    std::copy(one.begin(), one.end(), rom.begin() + 0x400);
    std::copy(two.begin(), two.end(), rom.begin() + 0x400 + static_cast<long>(one.size()));
    AddOkiRom(vgm, rom, 0);
    OkiWrite(vgm, 0x0C, 1);  // a setting: pin 7, left out
  }
  // The chip as a tracker sets it up: LFO, noise, timers, five instruments.
  YmWrite(vgm, 0x01, 0x02);
  YmWrite(vgm, 0x01, 0x00);
  YmWrite(vgm, 0x18, 0xC4);
  YmWrite(vgm, 0x19, 0x80 | 20);  // PMD
  YmWrite(vgm, 0x19, 10);         // AMD
  YmWrite(vgm, 0x1B, 0x02);       // triangle
  YmWrite(vgm, 0x0F, 0x80 | 18);  // noise on channel 7
  YmWrite(vgm, 0x10, 0x40);       // timer writes, which the driver leaves out
  YmWrite(vgm, 0x11, 0x01);
  YmWrite(vgm, 0x12, 0x80);
  YmWrite(vgm, 0x14, 0x3F);
  const uint8_t channels[5] = {0, 1, 2, 3, 7};
  const uint8_t pans[5] = {0xC0, 0x40, 0x80, 0xC0, 0xC0};
  for (int c = 0; c < 5; ++c) {
    const uint8_t ch = channels[c];
    YmWrite(vgm, 0x08, ch);
    YmWrite(vgm, static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(pans[c] | (c + 2) << 3 | (c + 3) % 8));
    YmWrite(vgm, static_cast<uint8_t>(0x38 + ch), c == 1 ? 0x41 : 0x00);  // vibrato (PMS 4, AMS 1) on channel 1
    for (int op = 0; op < 4; ++op) {
      // Operator registers lie in groups of eight channels, so operator 2 of channel 3 is slot 19.
      const uint8_t slot = static_cast<uint8_t>(op * 8 + ch);
      YmWrite(vgm, static_cast<uint8_t>(0x40 + slot), static_cast<uint8_t>((op + c) % 8 << 4 | (op + 1)));
      YmWrite(vgm, static_cast<uint8_t>(0x60 + slot), static_cast<uint8_t>(op == 3 ? 4 + c : 30 + 5 * op));
      YmWrite(vgm, static_cast<uint8_t>(0x80 + slot), static_cast<uint8_t>(0x40 | (31 - op)));
      YmWrite(vgm, static_cast<uint8_t>(0xA0 + slot), static_cast<uint8_t>((c == 1 ? 0x80 : 0) | (6 + op)));
      YmWrite(vgm, static_cast<uint8_t>(0xC0 + slot), static_cast<uint8_t>(3 + op));
      YmWrite(vgm, static_cast<uint8_t>(0xE0 + slot), static_cast<uint8_t>(0x20 | (5 + op)));
    }
  }
  WaitSamples(vgm, 441);
  // Four bars that repeat: a bass, a melody, a counter-melody, a chord and
  // the noise hat; each row is 1001 samples, a key off 3 samples before the
  // key on.
  const uint8_t bass[8] = {0x2A, 0x2A, 0x34, 0x2A, 0x25, 0x25, 0x31, 0x28};
  const uint8_t melody[16] = {0x4A, 0x4E, 0x51, 0x4E, 0x4A, 0x48, 0x45, 0x48,
                              0x4A, 0x51, 0x54, 0x55, 0x54, 0x51, 0x4E, 0x4A};
  for (int row = 0; row < rows; ++row) {
    if (row == loop_rows) MarkLoop(vgm);
    const int bar = row / 16;
    for (int c = 0; c < 5; ++c) {
      const uint8_t ch = channels[c];
      // These two tests must match those of the key-on loop below, so that the channels keyed on
      // are the ones just keyed off. Channel 0 plays on each row, channel 1 on even rows, the
      // others on every fourth.
      if (c == 1 && row % 2 == 1) continue;
      if (c >= 2 && row % 4 != 0) continue;
      YmWrite(vgm, 0x08, ch);
    }
    WaitSamples(vgm, 3);
    for (int c = 0; c < 5; ++c) {
      const uint8_t ch = channels[c];
      if (c == 1 && row % 2 == 1) continue;
      if (c >= 2 && row % 4 != 0) continue;
      uint8_t code = 0x40;
      if (c == 0) code = bass[row % 8];
      // A bar takes eight of the sixteen notes, and each bar starts one further on: row 16, in bar
      // 1, plays index 8 + 1 = 9.
      if (c == 1) code = melody[(row / 2 + bar) % 16];
      if (c == 2) code = static_cast<uint8_t>(melody[(row / 4) % 16] - 0x10);
      if (c == 3) code = static_cast<uint8_t>(bass[(row / 4) % 8] + 0x14);
      YmWrite(vgm, static_cast<uint8_t>(0x28 + ch), code);
      // The fraction sits in the upper six bits; the mask also wraps it, so row 22 gives 264 &
      // 0xFC = 8.
      YmWrite(vgm, static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>((row * 12) & 0xFC));
      YmWrite(vgm, 0x08, static_cast<uint8_t>(0x78 | ch));
    }
    if (oki_channels != 0 && row % 8 == 0) {
      // Each channel in turn: phrase 1 or 2 at an attenuation of its own.
      for (uint8_t stop = 0x08; stop <= 0x40; stop = static_cast<uint8_t>(stop << 1)) {
        if ((oki_channels & stop) == 0) continue;
        OkiWrite(vgm, 0, stop);  // a stop first
        OkiWrite(vgm, 0, static_cast<uint8_t>(0x80 | ((row / 8) % 2 + 1)));
        // The channel bit of a trigger is one place above its stop bit. On row 8, stop bit 0x08
        // gives the writes 0x08, 0x82 (phrase 2) and 0x11 (attenuation 1).
        OkiWrite(vgm, 0, static_cast<uint8_t>(stop << 1 | (row / 8) % 4));
      }
    }
    WaitSamples(vgm, 998);
  }
  return vgm;
}

// The fixed seed gives the same song on each run. Its registers start at 0x20, so ExpectedWrites
// filters none of them out.
VgmMaker MakeSprawlingSong(int writes) {
  VgmMaker vgm;
  uint32_t state = 2027;
  std::vector<std::pair<uint8_t, uint8_t>> made;
  std::vector<uint32_t> waits;
  for (int i = 0; i < writes; ++i) {
    state = state * 1103515245u + 12345u;
    uint8_t reg = static_cast<uint8_t>(0x20 + (state >> 8) % 0xE0);
    const uint8_t value = static_cast<uint8_t>(state >> 16);
    const uint32_t wait = 10 + (state >> 24) % 31;
    made.push_back({reg, value});
    waits.push_back(wait);
    YmWrite(vgm, reg, value);
    WaitSamples(vgm, wait);
  }
  // The first tenth comes again with the same values and waits, which gives the packer a long
  // stretch it can call back to.
  for (int i = 0; i < writes / 10; ++i) {
    YmWrite(vgm, made[static_cast<size_t>(i)].first, made[static_cast<size_t>(i)].second);
    WaitSamples(vgm, waits[static_cast<size_t>(i)]);
  }
  return vgm;
}

// A tick is 64 * 56 / 3579545 s, or 31610880 / 715909 samples (about 44.16), so these units keep
// the sum in whole numbers without drift. It rounds up: leaving the latency aside, sample 100 is
// 2.26 ticks and falls in tick 3.
uint64_t TickOfSample(uint64_t sample) {
  constexpr uint64_t kSampleUnits = 715909, kTickUnits = 31610880;
  const uint64_t units = sample * kSampleUnits;
  // Also keeps the unsigned subtraction below from wrapping.
  if (units <= kDriverWriteLatency) return 0;
  return (units - kDriverWriteLatency + kTickUnits - 1) / kTickUnits;
}

// Songs count from 1. The result ends at the stream's end if the song has no loop, else after the
// given number of ticks.
std::vector<DriverWrite> ModelDriver(const Bytes& rom, int song, uint64_t ticks) {
  std::vector<DriverWrite> writes;
  const uint32_t data = Get16(rom, 4);
  const uint32_t waits = Get16(rom, data + 4);
  const uint32_t entry = Get16(rom, data + 8) + 8 * static_cast<uint32_t>(song - 1);
  const uint32_t loop = Get16(rom, entry + 2);
  uint32_t at = Get16(rom, entry);
  // The extra unit makes an event exactly on a tick's limit still count as negative, and so play
  // in that tick, as the rounding up in TickOfSample has it.
  int64_t lead = -1 - static_cast<int64_t>(kDriverWriteLatency);  // the next event's time less the tick's, less the latency, less one unit
  struct Call {
    uint32_t back;
    int left;
  };
  std::vector<Call> calls;
  int left = -1;  // items left in the call being played; -1 at the top
  // Maps a one-byte wait code to its entry in the wait table: 0x0A is entry 1, 0x1F entry 18.
  // Codes handled by the branches before it do not reach it.
  static const uint8_t kShort[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0,
                                     6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 14, 0, 15, 16, 17, 18};
  for (uint64_t tick = 0; tick < ticks; ++tick) {
    while (lead < 0) {
      // A loop, since the caller may have no items left either when its last item was the call.
      while (left == 0) {
        at = calls.back().back;
        left = calls.back().left;
        calls.pop_back();
      }
      // Counts items, not bytes, and before the code is read, so a call uses up one item of its
      // caller before that count is saved.
      if (left > 0) --left;
      const uint8_t code = rom[at++];
      const bool own = code >= 0x20 || code == 0x01 || code == 0x08 || code == 0x0F || code == 0x18 || code == 0x19 ||
                       code == 0x1B;
      if (own) {
        writes.push_back({tick, false, code, rom[at++]});
      } else if (code == 0x00) {
        if (loop == 0) return writes;
        at = loop;
      } else if (code == 0x02) {
        lead += Get32(rom, waits + 4 * rom[at++]);
      } else if (code == 0x03) {
        writes.push_back({tick, true, 0, rom[at++]});
      } else if (code == 0x04) {
        const uint32_t target = Get16(rom, at);
        // The return address skips the two-byte target and the one-byte item count.
        calls.push_back({at + 3, left});
        left = rom[at + 2];
        at = target;
      } else if (code == 0x05) {
        writes.push_back({tick, false, rom[at], rom[at + 1]});
        at += 2;
      } else if (code == 0x06) {
        lead += Get32(rom, at);
        at += 4;
      } else {
        lead += Get32(rom, waits + 4 * kShort[code]);
      }
    }
    lead -= 31610880;
  }
  return writes;
}

// Lists the writes before the given sample, pass after pass. For a looping song only a write at or
// past that sample ends the walk.
std::vector<MadeWrite> ExpectedWrites(const VgmMaker& vgm, uint64_t samples) {
  std::vector<MadeWrite> expected;
  uint64_t shift = 0;
  size_t first = 0;
  while (true) {
    for (size_t i = first; i < vgm.writes.size(); ++i) {
      MadeWrite write = vgm.writes[i];
      // The timer registers belong to the driver, which leaves the song's writes to them out.
      if (!write.oki && write.reg >= 0x10 && write.reg <= 0x14) continue;
      if (write.oki && write.reg != 0) continue;
      write.sample += shift;
      if (write.sample >= samples) return expected;
      expected.push_back(write);
    }
    if (!vgm.loops) return expected;
    // Later passes start at loop_write and move on by the loop's length: 96 rows looping from row
    // 32 repeat every 64 * 1001 = 64064 samples.
    shift += vgm.samples - vgm.loop_sample;
    first = vgm.loop_write;
  }
}
