// The ADPCM encoder measured against sox's: for each sound, the
// signal-to-noise ratio of what the chip plays against the resampled sound,
// for SampleBank's nibbles and for those of `sox in.wav -r 7575 out.vox`
// (decoded both by sox itself and as the chip decodes them).
//   adpcm_quality SOUND.wav...
// Needs sox on the PATH. Prints a Markdown table and the means.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/file_input.h"
#include "sample_bank/oki_adpcm.h"
#include "sample_bank/sample_bank.h"

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so the callers
// see no samples rather than an error.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// Reads raw 4-byte floats in the machine's own byte order and multiplies each by scale. One to
// three bytes left over at the end are dropped by the division.
std::vector<float> ReadFloats(const std::string& path, double scale) {
  const std::vector<uint8_t> bytes = ReadWhole(path);
  std::vector<float> values(bytes.size() / 4);
  for (size_t i = 0; i < values.size(); ++i) {
    float value;
    // Copying the bytes avoids reading a float through a pointer to bytes, which the aliasing
    // rules forbid.
    __builtin_memcpy(&value, bytes.data() + 4 * i, 4);
    values[i] = static_cast<float>(value * scale);
  }
  return values;
}

// Ratio in dB of the energy of wanted to the energy of the difference, over the first count
// samples; both inputs must hold at least that many. A signal energy of 10000 with an error energy
// of 100 gives 20 dB.
double Snr(const std::vector<float>& wanted, const float* played, size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count; ++i) {
    signal += static_cast<double>(wanted[i]) * wanted[i];
    const double error = static_cast<double>(wanted[i]) - played[i];
    noise += error * error;
  }
  return 10.0 * std::log10(signal / noise);
}

// True only when the shell ran and the command ended with status 0.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Wraps text in single quotes so that the shell takes it as one literal word. A quote inside has
// to close the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: adpcm_quality SOUND.wav...\n");
    return 2;
  }
  // mkdtemp replaces the X's in place, so this must be a writable array, and folder points into
  // it.
  char folder_template[] = "/tmp/adpcm_quality.XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (folder == nullptr) return 1;
  // These three files are overwritten for each sound. A vox file has no header, which is why the
  // command that decodes it has to name the rate and the channel count.
  const std::string vox = std::string(folder) + "/out.vox";
  const std::string reference = std::string(folder) + "/reference.f32";
  const std::string decoded = std::string(folder) + "/decoded.f32";
  BankSettings settings;
  BankWork work;
  std::printf("| sound | seconds | sox, its own decoder | sox, on the chip | SampleBank, on the chip | SampleBank - sox |\n");
  std::printf("|---|---|---|---|---|---|\n");
  // worst starts far above any real difference, so the first sound replaces it.
  double sum_own = 0, sum_chip = 0, sum_ours = 0, worst = 1e9;
  int sounds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // sox's figures, against sox's own resampling of the sound.
    if (!Run("sox -R " + Quoted(name) + " -r 7575 " + Quoted(vox)) ||
        !Run("sox -R " + Quoted(name) + " -r 7575 -t f32 -c 1 " + Quoted(reference)) ||
        !Run("sox -r 7575 -c 1 " + Quoted(vox) + " -t f32 " + Quoted(decoded))) {
      std::printf("sox failed on %s\n", name.c_str());
      return 1;
    }
    // sox writes floats with full scale at 1; times 2048 they are on the scale of the chip's
    // 12-bit signal, as the samples from PlayPhraseBytes are.
    const std::vector<float> sox_reference = ReadFloats(reference, 2048.0);
    const std::vector<float> sox_decoded = ReadFloats(decoded, 2048.0);
    const std::vector<uint8_t> nibble_bytes = ReadWhole(vox);
    // Each byte holds two nibbles and each nibble plays as one sample.
    std::vector<int16_t> played(2 * nibble_bytes.size());
    PlayPhraseBytes(nibble_bytes.data(), nibble_bytes.size(), played.data());
    std::vector<float> chip(played.begin(), played.end());
    // The three lengths can differ, as a vox file holds whole bytes of two samples each, so both
    // ratios are taken over the shortest.
    size_t count = sox_reference.size();
    if (sox_decoded.size() < count) count = sox_decoded.size();
    if (chip.size() < count) count = chip.size();
    const double own = Snr(sox_reference, sox_decoded.data(), count);
    const double on_chip = Snr(sox_reference, chip.data(), count);

    // SampleBank's, against its own resampling (libsoxr, the chip's exact rate).
    ByteSource source;
    std::string refusal;
    if (OpenFileSource(name.c_str(), source) != OpenResult::kOpened ||
        !ReadSound(source, name.c_str(), settings.chip_rate, false, work.sound, refusal) ||
        !ShapeSound(work.sound, name.c_str(), settings, work.target, refusal)) {
      std::printf("%s", refusal.c_str());
      return 1;
    }
    // A fresh zeroed bank for each sound, with the same phrase number and position, so no result
    // depends on the sounds before it.
    std::vector<uint8_t> bank(kBankSize);
    PhraseReport report;
    PlacePhrase(work.target, 1, kPhraseTableSize, bank.data(), work, report);
    const double ours = PhraseSnr(report);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string base = name.substr(name.rfind('/') + 1);
    // The last column compares with sox's own decoder, not with sox's nibbles played on the chip;
    // the worst figure uses the same difference.
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %+.2f |\n", base.c_str(),
                static_cast<double>(report.samples) / settings.chip_rate, own, on_chip, ours, ours - own);
    sum_own += own;
    sum_chip += on_chip;
    sum_ours += ours;
    if (ours - own < worst) worst = ours - own;
    ++sounds;
  }
  // These are means of the dB figures, so each sound counts alike whatever its length or loudness.
  std::printf("| mean | | %.2f | %.2f | %.2f | %+.2f |\n", sum_own / sounds, sum_chip / sounds, sum_ours / sounds,
              (sum_ours - sum_own) / sounds);
  std::printf("worst SampleBank - sox: %+.2f dB\n", worst);
  Run("rm -rf " + Quoted(folder));
  return 0;
}
