/*
 * Makes a preview WAV in memory by giving libsndfile callbacks that work on a byte vector instead
 * of a file. The callbacks share one MemoryFile, whose position moves with each read, write and
 * seek. The WAV is finished only once the sound is closed.
 */
#include "sample_bank/preview.h"

#include <sndfile.h>

#include <cstring>

#include "common/console.h"

namespace {

struct MemoryFile {
  std::vector<uint8_t>* bytes;
  sf_count_t position;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size()); }

// SEEK_SET keeps base 0. A target before the start is refused and leaves the position alone; one
// past the end is allowed, and a later write fills the gap with zeros.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = *static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(file.bytes->size());
  if (offset < -base) return -1;
  file.position = base + offset;
  return file.position;
}

sf_count_t MemoryRead(void* destination, sf_count_t count, void* user) {
  MemoryFile& file = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(file.bytes->size());
  if (count <= 0 || file.position >= size) return 0;
  const sf_count_t got = count < size - file.position ? count : size - file.position;
  std::memcpy(destination, file.bytes->data() + file.position, static_cast<size_t>(got));
  file.position += got;
  return got;
}

sf_count_t MemoryWrite(const void* source, sf_count_t count, void* user) {
  MemoryFile& file = *static_cast<MemoryFile*>(user);
  if (count <= 0) return 0;
  // Grows the vector only when the write passes its end, so seeking back to rewrite the header
  // leaves the samples in place.
  const size_t end = static_cast<size_t>(file.position + count);
  if (end > file.bytes->size()) file.bytes->resize(end);
  std::memcpy(file.bytes->data() + file.position, source, static_cast<size_t>(count));
  file.position += count;
  return count;
}

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

bool MakePreviewWav(const int16_t* signal, size_t count, int rate, const char* path, std::vector<uint8_t>& wav,
                    std::string& refusal) {
  wav.clear();
  SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  MemoryFile file = {&wav, 0};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sound == nullptr) {
    // With no handle to ask, a null one gives the reason the open failed.
    refusal = FormatText("Unable to make %s: %s.\n", path, sf_strerror(nullptr));
    return false;
  }
  std::vector<int16_t> scaled(count);
  // -2048 becomes -32768 and 2047 becomes 32752, so the product fits 16 bits.
  for (size_t i = 0; i < count; ++i) scaled[i] = static_cast<int16_t>(signal[i] * 16);
  const sf_count_t written = sf_writef_short(sound, scaled.data(), static_cast<sf_count_t>(count));
  const bool complete = written == static_cast<sf_count_t>(count);
  if (!complete) refusal = FormatText("Unable to make %s: %s.\n", path, sf_strerror(sound));
  // sf_close comes first in the condition so that the handle is released after a short write too,
  // whose own refusal is then kept.
  if (sf_close(sound) != 0 && complete) {
    refusal = FormatText("Unable to make %s: closing the WAV failed.\n", path);
    return false;
  }
  return complete;
}

std::string PreviewName(const char* folder, size_t phrase, const char* sound_name) {
  std::string stem = sound_name;
  const size_t slash = stem.rfind('/');
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const size_t dot = stem.rfind('.');
  // Cuts only the last extension ("jump.v2.wav" gives "jump.v2"); a name whose only dot comes
  // first stays whole.
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  return FormatText("%s/%03zu-%s.wav", folder, phrase, stem.c_str());
}
