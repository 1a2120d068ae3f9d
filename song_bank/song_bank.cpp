/*
 * Packs songs and sounds into a sound CPU ROM and an OKI sample bank, or stops at the first
 * problem and leaves one line of text about it. Each song is read in turn: its samples are merged
 * into the bank, which yields the phrase map its writes need to become steps. The sounds follow
 * the songs' samples, in bytes and in phrase numbers alike. The ROM is put together last, because
 * one wait table serves all the songs and every table must have its final size before the streams
 * are given addresses.
 */
#include "song_bank/song_bank.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "common/console.h"
#include "sample_bank/phrase_table.h"
#include "sound_driver/song_driver_image.h"

namespace {

// The driver's data table (song_driver.s: DATA_...).
constexpr size_t kDataTableSize = 10;
constexpr size_t kSongEntrySize = 8;

// What MergeSongSamples learns of one song. A phrase the song does not start keeps 0 in
// phrase_map, a number no sample gets, since the bank counts from 1.
struct SongSamples {
  uint8_t phrase_map[128] = {};  // the song's phrase n is phrase_map[n] of the bank
  uint8_t channels = 0;          // stop bits of the OKI channels it plays on (0x08 ch1 .. 0x40 ch4)
  size_t samples = 0;
};

// The OKI channel of the effects while the song plays: the highest one the
// song leaves alone, channel 4 when it plays on all four.
uint8_t EffectChannel(uint8_t song_channels) {
  // Tried from channel 4 down: a song on 0x48 (channels 4 and 1) leaves 0x20, channel 3, as the
  // first free one.
  for (uint8_t stop = 0x40; stop >= 0x08; stop >>= 1) {
    if ((song_channels & stop) == 0) return stop;
  }
  return 0x40;
}

// Each phrase the song starts, read from its OKI data, goes into the bank
// once however many songs play it.
bool MergeSongSamples(const VgmSong& song, const char* name, std::map<std::string, uint8_t>& known,
                      uint8_t* bank, size_t& phrases, size_t& used, SongSamples& samples, std::string& refusal) {
  // A phrase start takes two bytes: the phrase number with bit 7 set, then the channels. chosen is
  // true between the two, so the second is not taken for a command of its own.
  bool chosen = false;
  bool mapped[128] = {};
  uint8_t phrase = 0;
  for (const VgmWrite& write : song.writes) {
    if (write.chip != VgmChip::kOki || write.reg != 0) continue;
    if (chosen) {
      chosen = false;
      // The channels are the high four bits; moved down by one they become stop bits: 0x10 gives
      // 0x08 (channel 1), 0x80 gives 0x40 (channel 4).
      samples.channels = static_cast<uint8_t>(samples.channels | (write.value >> 1 & 0x78));
      continue;
    }
    if ((write.value & 0x80) == 0) continue;
    chosen = true;
    phrase = write.value & 0x7F;
    if (mapped[phrase]) continue;
    mapped[phrase] = true;
    uint32_t start = 0, end = 0;
    ReadPhraseEntry(song.oki_rom.data(), phrase, start, end);
    // end is the sample's last byte, not the one after it, hence the + 1 in the length below and
    // the - 1 where the new entry is written.
    if (start >= end || end >= kOkiRomSize) {
      refusal = FormatText("%s plays OKIM6295 phrase %u, which its data leave empty.\n", PrintableText(name).c_str(), phrase);
      return false;
    }
    // The sample's bytes as the key of the samples met so far.
    std::string bytes(reinterpret_cast<const char*>(song.oki_rom.data()) + start, end + 1 - start);
    ++samples.samples;
    const auto found = known.find(bytes);
    if (found != known.end()) {
      samples.phrase_map[phrase] = found->second;
      continue;
    }
    if (phrases == kMostPhrases) {
      refusal = FormatText("The songs play more than the %zu distinct samples the chip holds.\n", kMostPhrases);
      return false;
    }
    ++phrases;
    // A sample past the capacity is not copied, but used still grows, so that BuildSoundSide can
    // report the full size the songs need.
    if (used + bytes.size() <= kBankCapacity) {
      std::memcpy(bank + kPhraseTableSize + used, bytes.data(), bytes.size());
      WritePhraseEntry(bank, phrases, static_cast<uint32_t>(kPhraseTableSize + used),
                       static_cast<uint32_t>(kPhraseTableSize + used + bytes.size() - 1));
    }
    used += bytes.size();
    samples.phrase_map[phrase] = static_cast<uint8_t>(phrases);
    known.emplace(std::move(bytes), static_cast<uint8_t>(phrases));
  }
  return true;
}

// Low byte first: 0x1234 is stored as 0x34, 0x12. Bits above the low 16 are dropped.
void PutWord(std::vector<uint8_t>& rom, size_t at, uint32_t value) {
  rom[at] = static_cast<uint8_t>(value & 0xFF);
  rom[at + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

std::string MinutesText(uint64_t samples) {
  // Rounded to the nearest hundredth before the split, so a carry reaches the seconds and minutes:
  // 15140 hundredths give 2:31.40.
  const uint64_t hundredths = (samples * 100 + kVgmRate / 2) / kVgmRate;
  return FormatText("%llu:%02llu.%02llu", static_cast<unsigned long long>(hundredths / 6000),
                    static_cast<unsigned long long>(hundredths / 100 % 60),
                    static_cast<unsigned long long>(hundredths % 100));
}

}  // namespace

bool IsSongFile(const char* path) {
  const size_t length = std::strlen(path);
  if (length < 4 || path[length - 4] != '.') return false;
  std::string extension;
  // The cast matters: tolower is undefined for a negative char other than EOF, and a byte above
  // 0x7F can be one.
  for (size_t i = length - 3; i < length; ++i) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
  return extension == "vgm" || extension == "vgz";
}

bool BuildSoundSide(const std::vector<const char*>& songs, const std::vector<const char*>& sounds,
                    const BankSettings& settings, SoundSide& side, std::string& refusal) {
  if (songs.size() > kMostSongs) {
    refusal = FormatText("%zu songs are more than the %zu the driver plays.\n", songs.size(), kMostSongs);
    return false;
  }
  if (sounds.size() > kMostSounds) {
    refusal = FormatText("%zu sounds are more than the %zu the driver plays.\n", sounds.size(), kMostSounds);
    return false;
  }
  side = SoundSide{};
  side.bank.assign(kBankSize, 0);
  side.sound_rom.assign(kSoundRomSize, 0);
  std::map<std::string, uint8_t> known;
  size_t phrases = 0, used = 0;
  std::vector<SongSamples> song_samples(songs.size());
  std::vector<SongSteps> steps(songs.size());
  side.songs.resize(songs.size());
  {
    std::vector<uint8_t> file;
    VgmSong song;
    for (size_t i = 0; i < songs.size(); ++i) {
      if (!LoadVgmFile(songs[i], file, refusal) || !ReadVgm(file.data(), file.size(), songs[i], song, refusal)) return false;
      const bool plays_samples = std::any_of(song.writes.begin(), song.writes.end(),
                                             [](const VgmWrite& write) { return write.chip == VgmChip::kOki; });
      const bool high = settings.chip_rate == kRatePin7High;
      if (plays_samples && song.oki_pin7_high != high) {
        refusal = FormatText("%s plays its samples at %s Hz, the sounds at %d Hz: give --rate %s.\n",
                             PrintableText(songs[i]).c_str(), song.oki_pin7_high ? "7575" : "6060", settings.rate_name,
                             song.oki_pin7_high ? "7575" : "6060");
        return false;
      }
      // Has to come before MakeSongSteps, which reads the phrase_map filled here.
      if (!MergeSongSamples(song, songs[i], known, side.bank.data(), phrases, used, song_samples[i], refusal)) return false;
      MakeSongSteps(song, song_samples[i].phrase_map, steps[i]);
      SongReport& report = side.songs[i];
      report.end_sample = song.end_sample;
      report.loops = song.loops;
      report.loop_sample = song.loop_sample;
      report.writes = steps[i].writes;
      report.samples = song_samples[i].samples;
      report.command_bytes = song.command_bytes;
    }
  }
  if (phrases + sounds.size() > kMostPhrases) {
    refusal = FormatText("The songs' %zu samples and the %zu sounds are more than the %zu phrases the chip plays.\n",
                         phrases, sounds.size(), kMostPhrases);
    return false;
  }
  // Checked before the sounds are placed, since they start right after the songs' samples.
  if (used > kBankCapacity) {
    refusal = FormatText("The songs' samples need %zu bytes, more than the %zu of the bank.\n", used, kBankCapacity);
    return false;
  }
  size_t sound_bytes = 0;
  if (!sounds.empty()) {
    BankWork work;
    if (!PlaceSounds(const_cast<char* const*>(sounds.data()), sounds.size(), settings, phrases + 1, kPhraseTableSize + used,
                     side.bank.data(), work, side.sounds, sound_bytes, refusal)) {
      return false;
    }
  }
  side.samples_used = used + sound_bytes;

  // The sound ROM: the driver, its data table, the wait table, the sounds'
  // phrases, the songs' entries, then the streams.
  const std::vector<uint32_t> waits = ChooseWaitTable(steps);
  std::vector<uint8_t>& rom = side.sound_rom;
  // The image is copied to the start of the ROM at the end, so an index into it is also a ROM
  // offset.
  std::vector<uint8_t> image(kSongDriver, kSongDriver + kSongDriverSize);
  const size_t data_at = image.size();
  image.resize(data_at + kDataTableSize);
  const size_t waits_at = image.size();
  for (uint32_t wait : waits) {
    // At most 2048 x 715909 = 1466181632, which fits 32 bits. A wait of one sample, 0x000AEC85
    // units, is written as 85 EC 0A 00.
    const uint32_t units = wait * kUnitsPerSample;
    for (int b = 0; b < 4; ++b) image.push_back(static_cast<uint8_t>(units >> (8 * b)));
  }
  const size_t phrases_at = image.size();
  // The same numbering PlaceSounds was started with: after 5 song samples the first sound is
  // phrase 6.
  for (size_t i = 0; i < sounds.size(); ++i) image.push_back(static_cast<uint8_t>(phrases + 1 + i));
  const size_t song_table_at = image.size();
  // The entries get their room now and their contents after compression: the streams start where
  // the image ends, so its size must not change once CompressSongs has taken it as the base.
  image.resize(song_table_at + kSongEntrySize * songs.size());
  // The counts fit a byte because both were held to 127 above. Byte 3 of the table stays 0.
  image[data_at + 0] = static_cast<uint8_t>(songs.size());
  image[data_at + 1] = static_cast<uint8_t>(sounds.size());
  image[data_at + 2] = settings.chip_rate == kRatePin7High ? 1 : 0;
  PutWord(image, data_at + 4, static_cast<uint32_t>(waits_at));
  PutWord(image, data_at + 6, static_cast<uint32_t>(phrases_at));
  PutWord(image, data_at + 8, static_cast<uint32_t>(song_table_at));
  // The driver's image holds a word for the table's offset, which depends on the driver's size and
  // so is filled in here.
  PutWord(image, kSongDriverDataSlot, static_cast<uint32_t>(data_at));

  std::vector<std::vector<Token>> tokens(songs.size());
  for (size_t i = 0; i < songs.size(); ++i) CodeSteps(steps[i], waits, tokens[i]);
  std::vector<uint8_t> streams;
  std::vector<PlacedSong> placed;
  CompressSongs(tokens, steps, static_cast<uint32_t>(image.size()), streams, placed);
  const size_t needed = image.size() + streams.size();
  // Table words and call targets keep 16 bits of an offset, so they are whole only if everything
  // fits the 65536 bytes.
  if (needed > kSoundRomSize) {
    refusal = FormatText("The songs need %zu bytes of the sound ROM, more than the %zu it has (the driver and its tables "
                         "take %zu, the streams %zu).\n", needed, kSoundRomSize, image.size(), streams.size());
    return false;
  }
  for (size_t i = 0; i < songs.size(); ++i) {
    const size_t entry = song_table_at + kSongEntrySize * i;
    // An entry is the start word, the loop word (0 without a loop), the effects' channel and the
    // song's channels; its last two bytes stay 0.
    PutWord(image, entry, placed[i].start);
    PutWord(image, entry + 2, placed[i].loop);
    image[entry + 4] = EffectChannel(song_samples[i].channels);
    image[entry + 5] = song_samples[i].channels;
    side.songs[i].bytes = placed[i].bytes;
  }
  std::copy(image.begin(), image.end(), rom.begin());
  std::copy(streams.begin(), streams.end(), rom.begin() + static_cast<long>(image.size()));
  side.rom_used = needed;
  side.wait_table_at = static_cast<uint32_t>(waits_at);
  side.song_table_at = static_cast<uint32_t>(song_table_at);
  return true;
}

std::string DescribeSong(const char* name, size_t number, const SongReport& report) {
  const std::string loop = report.loops ? "loop from " + MinutesText(report.loop_sample) : std::string("no loop");
  return FormatText("%s: song %zu, %s, %s, %zu write%s, %zu bytes, %zu sample%s\n", PrintableText(name).c_str(), number,
                    MinutesText(report.end_sample).c_str(), loop.c_str(), report.writes, report.writes == 1 ? "" : "s",
                    report.bytes, report.samples, report.samples == 1 ? "" : "s");
}
