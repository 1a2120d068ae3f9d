// The colour fit's error on real pictures beside other tools' figures: for
// each picture and K, the mean OKLab distance x 100 between the source and
// what the board shows, over opaque pixels, measured in double precision
// straight from the definition (independently of the fit's integer OKLab),
// and the fit's time.
//
//   colour_fit_error PEERS.tsv PICTURE.png... [--k 4,8,16] [--dither D] [--shown DIR]
//
// --shown writes each fit as the board shows it, DIR/NAME_K_DITHER.png, for
// a closer look and for ../shared/colour-fit/quality.py.
// PEERS.tsv: picture, K, tool, mean_oklab_dE_x100, ... (a header line first);
// its tiledpalettequant figure is printed beside ours when it has one.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "palettes/colour_fit.h"
#include "common/file_input.h"
#include "tests/oklab_error.h"
#include "picture/picture_reader.h"

namespace {

// Decodes the picture row by row into one reused buffer and packs each pixel as 0xRRGGBB, or as
// kFitTransparent. On failure it returns false, and the outputs may already be partly filled.
bool ReadPicture(const char* path, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  ByteSource source;
  if (OpenFileSource(path, source) != OpenResult::kOpened) return false;
  PictureReader reader;
  PictureInfo info;
  std::string refusal;
  if (!OpenRgbaPictureReader(source, path, reader, info, refusal)) {
    std::printf("%s", refusal.c_str());
    return false;
  }
  width = info.width;
  height = info.height;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * 4 + kDecodeSlack);
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    if (!ReadPictureRowsRgba(reader, rgba.data(), 1, refusal)) return false;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = rgba.data() + 4 * x;
      // Alpha is cut at half: below 128 the pixel is transparent, otherwise its alpha is dropped
      // and it counts as opaque. Red 255, green 128, blue 0 with alpha 200 becomes 0xFF8000.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          p[3] < 128 ? kFitTransparent : static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  }
  return true;
}

// Walks the source and the shown colours in step, so shown must have an entry for each pixel.
// Transparent source pixels count neither in the sum nor in the divisor, and a picture with no
// opaque pixel gives 0 instead of a division by zero.
double MeanError(const std::vector<uint32_t>& pixels, const std::vector<uint16_t>& shown) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & kFitTransparent) != 0) continue;
    const uint32_t s = pixels[i];
    const uint16_t c = shown[i];
    // A shown colour has four bits a channel, red highest. Times 17 spreads 0 to 15 evenly over 0
    // to 255, so 0xF80 is compared as 255, 136, 0.
    sum += OkLabDistance(OkLabOf(s >> 16 & 255, s >> 8 & 255, s & 255),
                         OkLabOf((c >> 8 & 15) * 17.0, (c >> 4 & 15) * 17.0, (c & 15) * 17.0));
    ++count;
  }
  return count == 0 ? 0 : 100 * sum / static_cast<double>(count);
}

// Expands the shown colours to RGBA with the same factor of 17 as MeanError, so the file holds the
// colours that were measured.
bool WriteShown(const std::string& path, const std::vector<uint16_t>& shown, int32_t width, int32_t height) {
  std::vector<uint8_t> rgba(shown.size() * 4, 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    const uint16_t c = shown[i];
    // The buffer starts zeroed, so a skipped pixel stays black with alpha 0.
    if (c == kShownTransparent) continue;
    rgba[4 * i] = static_cast<uint8_t>((c >> 8 & 15) * 17);
    rgba[4 * i + 1] = static_cast<uint8_t>((c >> 4 & 15) * 17);
    rgba[4 * i + 2] = static_cast<uint8_t>((c & 15) * 17);
    rgba[4 * i + 3] = 255;
  }
  return WriteBenchRgbaPng(path, rgba, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

// The name without folder and last extension, which is the picture name looked up in the peers'
// table. The folder goes first, so a dot in a folder name does no harm: a.b/cat.v2.png gives
// cat.v2.
std::string BaseName(const char* path) {
  std::string name = path;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Reads the options, then the peers' figures, then fits each picture at each K and prints a row at
// once, adding to the sums for the means at the end. An unreadable picture or a fit that cannot be
// written ends the run with status 1.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: colour_fit_error PEERS.tsv PICTURE.png... [--k 4,8,16] [--dither none|ordered|diffusion] [--shown DIR]\n");
    return 1;
  }
  std::vector<uint32_t> ks = {4, 8, 16};
  FitDither dither = FitDither::kNone;
  const char* dither_name = "none";
  const char* shown_folder = nullptr;
  std::vector<const char*> pictures;
  // argv[1] is the peers' file, so options and pictures start at 2 and may be mixed in any order.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--k") == 0 && i + 1 < argc) {
      // The list given replaces the default counts instead of adding to them.
      ks.clear();
      for (char* p = argv[++i]; *p != '\0';) {
        ks.push_back(static_cast<uint32_t>(std::strtoul(p, &p, 10)));
        if (*p == ',') ++p;
      }
    } else if (std::strcmp(argv[i], "--dither") == 0 && i + 1 < argc) {
      dither_name = argv[++i];
      dither = std::strcmp(argv[i], "ordered") == 0     ? FitDither::kOrdered
               : std::strcmp(argv[i], "diffusion") == 0 ? FitDither::kDiffusion
                                                        : FitDither::kNone;
    } else if (std::strcmp(argv[i], "--shown") == 0 && i + 1 < argc) {
      shown_folder = argv[++i];
    } else {
      pictures.push_back(argv[i]);
    }
  }
  // Keyed by picture name and K, as in cat/8; of two lines with the same key the later one wins.
  std::map<std::string, double> peer;
  // A peers' file that cannot be opened is no error: the map stays empty and the fit is still
  // measured.
  if (FILE* file = std::fopen(argv[1], "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
      char picture[128], tool[128];
      unsigned k = 0;
      double error = 0;
      // All four fields must convert, which drops the header line, since its K column is not a
      // number. The widths of 127 leave room for the terminating zero in the 128-byte buffers.
      if (std::sscanf(line, "%127s %u %127s %lf", picture, &k, tool, &error) == 4 &&
          std::strcmp(tool, "tiledpalettequant") == 0) {
        peer[std::string(picture) + "/" + std::to_string(k)] = error;
      }
    }
    std::fclose(file);
  }
  std::printf("%-18s %3s %9s %9s %7s %8s\n", "picture", "K", "fit", "tpq", "ratio", "seconds");
  std::map<uint32_t, double> fit_sum, peer_sum;
  std::map<uint32_t, int> counts;
  for (const char* path : pictures) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!ReadPicture(path, pixels, width, height)) {
      std::printf("%s: unreadable\n", path);
      return 1;
    }
    const std::string name = BaseName(path);
    for (uint32_t k : ks) {
      FitPicture picture{pixels.data(), width, height, 16, true};
      ColourFit fit;
      // The clock covers FitColours alone; decoding, measuring the error and writing the PNG stay
      // outside it.
      const auto start = std::chrono::steady_clock::now();
      FitColours(picture, k, dither, fit);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double error = MeanError(pixels, fit.shown);
      // The name carries K and the dither, so fits of one picture with other settings do not
      // overwrite each other.
      if (shown_folder != nullptr &&
          !WriteShown(std::string(shown_folder) + "/" + name + "_" + std::to_string(k) + "_" + dither_name + ".png",
                      fit.shown, width, height)) {
        std::printf("%s: the fit could not be written\n", name.c_str());
        return 1;
      }
      const auto found = peer.find(name + "/" + std::to_string(k));
      // 0 stands for no figure, and the ratio is then printed as 0 as well. With one, a ratio
      // below 1 means that our error is the smaller: 1.8 against 2.0 prints 0.9.
      const double theirs = found == peer.end() ? 0 : found->second;
      std::printf("%-18s %3u %9.4f %9.4f %7.4f %8.3f\n", name.c_str(), k, error, theirs,
                  theirs > 0 ? error / theirs : 0, seconds);
      // Shows each row as soon as its fit is done, even when the output goes to a pipe or a file.
      std::fflush(stdout);
      fit_sum[k] += error;
      peer_sum[k] += theirs;
      // A new key starts at zero in all three maps. A K listed twice is fitted and counted twice,
      // so its mean still holds.
      ++counts[k];
    }
  }
  for (uint32_t k : ks) {
    std::printf("%-18s %3u %9.4f %9.4f\n", "mean", k, fit_sum[k] / counts[k], peer_sum[k] / counts[k]);
  }
  return 0;
}
