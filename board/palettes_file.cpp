/*
 * Builds a Palettes file in memory and reads one back from disk; StartPalettesFile has to size the
 * buffer before words are set in it.
 */
#include "board/palettes_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/console.h"
#include "common/file_input.h"

void StartPalettesFile(size_t count, std::vector<uint8_t>& file) { file.assign(count * kPaletteBytes, 0); }

void SetPalettesFileWord(std::vector<uint8_t>& file, size_t palette, size_t pen, uint16_t word) {
  // Nothing is checked here: palette must be below the count the file was started with, and pen
  // below 16.
  StorePaletteWord(file.data() + palette * kPaletteBytes + pen * kPaletteWordBytes, word);
}

bool LoadPalettesFile(const char* name, PalettesFile& file, std::string& refusal) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to read palette file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  // 0 is a multiple of 32, so the next test would let an empty file through.
  if (source.size == 0) {
    refusal = FormatText("Palette file %s is empty.\n", name);
    return false;
  }
  if (source.size % kPaletteBytes != 0) {
    refusal = FormatText("Palette file %s holds %llu bytes, not a whole number of %zu-byte palettes.\n", name,
                         static_cast<unsigned long long>(source.size), kPaletteBytes);
    return false;
  }
  file.count = source.size / kPaletteBytes;
  // count keeps the file's full number while the read stops at the array's end: of 40 palettes,
  // the first 32, 1024 bytes, are read.
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(file.count, kMaxPalettes)) * kPaletteBytes;
  if (ReadSourceAt(source, 0, file.words, bytes) != bytes) {
    refusal = FormatText("Unable to read palette file %s: %s.\n", name,
                         std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  return true;
}
