#include "sample_bank/sound_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/console.h"
#include "sample_bank/resample.h"

namespace {

// libsndfile reads through the project's ByteSource, so that files and bytes
// in memory (the fuzz target) take the same path.
struct VirtualFile {
  ByteSource* source;
  sf_count_t position;
};

sf_count_t VirtualLength(void* user) { return static_cast<sf_count_t>(static_cast<VirtualFile*>(user)->source->size); }

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) {
  VirtualFile& file = *static_cast<VirtualFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(file.source->size);
  if (offset < -base) return -1;
  file.position = base + offset;
  return file.position;
}

sf_count_t VirtualRead(void* destination, sf_count_t count, void* user) {
  VirtualFile& file = *static_cast<VirtualFile*>(user);
  if (count <= 0 || file.position < 0) return 0;
  const size_t got = ReadSourceAt(*file.source, static_cast<uint64_t>(file.position), static_cast<uint8_t*>(destination),
                                  static_cast<size_t>(count));
  file.position += static_cast<sf_count_t>(got);
  return static_cast<sf_count_t>(got);
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VirtualTell(void* user) { return static_cast<VirtualFile*>(user)->position; }

// WAV of plain integer or float PCM, FLAC, Ogg Vorbis.
bool IsReadFormat(int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  const int subtype = format & SF_FORMAT_SUBMASK;
  if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) {
    return subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
           subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  }
  if (type == SF_FORMAT_FLAC) return true;
  return type == SF_FORMAT_OGG && subtype == SF_FORMAT_VORBIS;
}

struct OpenSound {
  SNDFILE* file = nullptr;
  ~OpenSound() {
    if (file != nullptr) sf_close(file);
  }
};

constexpr sf_count_t kFramesARead = 4096;
constexpr float kSilence = 0.001f;  // -60 dBFS
// Twice the samples of the whole bank's nibbles: a sound longer than that is
// refused as it is read (the bank-full refusal needs only the count).
constexpr size_t kMostSamples = 2 * 2 * 262144;

}  // namespace

bool ReadSound(ByteSource& source, const char* name, double chip_rate, bool trim, SoundData& sound, std::string& refusal) {
  SF_VIRTUAL_IO io = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
  VirtualFile virtual_file = {&source, 0};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  OpenSound open;
  open.file = sf_open_virtual(&io, SFM_READ, &info, &virtual_file);
  if (source.error != 0) {
    refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (open.file == nullptr) {
    std::string reason = PrintableText(sf_strerror(nullptr));
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    refusal = FormatText("%s is not a sound file libsndfile reads: %s.\n", name, reason.c_str());
    return false;
  }
  if (!IsReadFormat(info.format)) {
    refusal = FormatText("%s is not WAV of integer or float PCM, FLAC or Ogg Vorbis.\n", name);
    return false;
  }
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
    refusal = FormatText("%s has no channels or no rate.\n", name);
    return false;
  }
  const size_t channels = static_cast<size_t>(info.channels);
  sound.samples.clear();
  Resampler resampler;
  if (!StartResampling(info.samplerate, chip_rate, name, resampler, refusal)) return false;
  // libsndfile's count of frames is what the file says it holds: every one
  // of them must be read.
  const sf_count_t frames = info.frames;
  sound.file_frames = static_cast<size_t>(frames);
  sound.frames.resize(static_cast<size_t>(kFramesARead) * channels);
  sound.mixed.resize(static_cast<size_t>(kFramesARead));
  sf_count_t read = 0;
  // With trim: the samples before the first one at or above -60 dBFS are
  // never fed, and the resampled sound is cut where the last one ends.
  size_t fed = 0, loud_end = 0;
  bool started = !trim;
  while (read < frames) {
    const sf_count_t wanted = frames - read < kFramesARead ? frames - read : kFramesARead;
    const sf_count_t got = sf_readf_float(open.file, sound.frames.data(), wanted);
    if (got <= 0) break;
    for (sf_count_t frame = 0; frame < got; ++frame) {
      const float* at = sound.frames.data() + static_cast<size_t>(frame) * channels;
      double sum = 0;
      for (size_t channel = 0; channel < channels; ++channel) sum += at[channel];
      // A float file may hold what is no number; the resampler would spread it.
      if (!std::isfinite(sum)) {
        refusal = FormatText("%s holds a sample that is not a number (frame %lld).\n", name,
                             static_cast<long long>(read + frame));
        return false;
      }
      // Float samples far past full scale are held to +-10^6 (120 dB over),
      // so that the resampler's sums stay finite.
      sound.mixed[static_cast<size_t>(frame)] = static_cast<float>(std::clamp(sum / static_cast<double>(channels), -1e6, 1e6));
    }
    size_t first = 0;
    const size_t count = static_cast<size_t>(got);
    while (!started && first < count && std::fabs(sound.mixed[first]) < kSilence) ++first;
    if (first < count) started = true;
    for (size_t i = first; i < count; ++i) {
      if (std::fabs(sound.mixed[i]) >= kSilence) loud_end = fed + (i - first) + 1;
    }
    fed += count - first;
    if (!ResampleMore(resampler, sound.mixed.data() + first, count - first, sound.samples, refusal)) return false;
    read += got;
    // Past the most a bank holds, at the lowest rate, the rest is not wanted.
    if (sound.samples.size() > kMostSamples) {
      refusal = FormatText("%s is more than twice as long as the whole bank holds.\n", name);
      return false;
    }
  }
  if (source.error != 0) {
    refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (read < frames || sf_error(open.file) != SF_ERR_NO_ERROR) {
    const char* reason = sf_error(open.file) != SF_ERR_NO_ERROR ? sf_strerror(open.file) : "the file ends early";
    refusal = FormatText("%s could not be read to its end (%lld of %lld frames): %s.\n", name,
                         static_cast<long long>(read), static_cast<long long>(frames), PrintableText(reason).c_str());
    return false;
  }
  if (!FinishResampling(resampler, sound.samples, refusal)) return false;
  if (trim) {
    const size_t kept = static_cast<size_t>(std::llround(static_cast<double>(loud_end) * resampler.ratio));
    if (kept < sound.samples.size()) sound.samples.resize(kept);
  }
  return true;
}
