#include "sound_reader.h"

#include <sndfile.h>

#include <cstring>

#include "console.h"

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

}  // namespace

bool ReadSound(ByteSource& source, const char* name, SoundData& sound, std::vector<float>& frame_buffer,
               std::string& refusal) {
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
  sound.rate = info.samplerate;
  sound.samples.clear();
  // libsndfile's count of frames is what the file says it holds: every one
  // of them must be read.
  const sf_count_t frames = info.frames;
  if (static_cast<uint64_t>(frames) > (uint64_t{1} << 32)) {
    refusal = FormatText("%s holds %lld frames, too many for a sample bank.\n", name, static_cast<long long>(frames));
    return false;
  }
  sound.samples.reserve(static_cast<size_t>(frames));
  frame_buffer.resize(static_cast<size_t>(kFramesARead) * channels);
  sf_count_t read = 0;
  while (read < frames) {
    const sf_count_t wanted = frames - read < kFramesARead ? frames - read : kFramesARead;
    const sf_count_t got = sf_readf_float(open.file, frame_buffer.data(), wanted);
    if (got <= 0) break;
    for (sf_count_t frame = 0; frame < got; ++frame) {
      const float* at = frame_buffer.data() + static_cast<size_t>(frame) * channels;
      float sum = 0;
      for (size_t channel = 0; channel < channels; ++channel) sum += at[channel];
      sound.samples.push_back(sum / static_cast<float>(channels));
    }
    read += got;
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
  return true;
}
