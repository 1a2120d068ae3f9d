#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/tile_layout.h"

constexpr size_t kRomImageSize = 524288;

// The four graphics ROM images, Rom1 to Rom4 at indices 0 to 3.
struct RomImageSet {
  uint8_t rom[4][kRomImageSize];
};

// Reads a ROM image file of at most 524288 bytes into image; what the file
// doesn't supply stays as it was (zero). A file that doesn't exist is
// missing_ok's call: zeros, or a refusal. On refusal, refusal holds one line
// ("Unable to read F: reason.", "F is longer than the 524288 bytes of a ROM
// image.").
bool LoadRomImageFile(const char* name, uint8_t* image, bool missing_ok, std::string& refusal);

// LoadRomImageFile for each of the files names[0] to names[3] into Rom1 to
// Rom4 of roms, stopping at the first refusal.
bool LoadRomImageFiles(const char* const* names, RomImageSet& roms, bool missing_ok, std::string& refusal);

// The bytes of the images that a run is about to overwrite whole: begin to
// end of every image whose written flag is set. Their old content is never
// needed, so it isn't read.
struct RomImageChange {
  size_t begin = 0;
  size_t end = 0;
  bool written[4] = {};
};

// The four images of a run that changes some of their bytes and writes them
// back whole, from the files names[0] to names[3] (Rom1 to Rom4), as
// LoadRomImageFile reads them: a missing file or what lies past a short
// one's end is zeros, and the same one-line refusals. The run's own memory
// holds the bytes that change; how the rest is had depends on how much
// changes:
// - a small change: each file is mapped (private, so the file never
//   changes), all of it made present now so that a read error is a refusal
//   here, and the pages of the change copied into the run's own memory; the
//   rest is read straight from the system's cache when the images are
//   written, never copied;
// - a large one: one 2 MiB block of fresh memory (a huge page where the
//   system gives one) and only the bytes outside the change are read into
//   it; copying every page of a mapping would cost more.
// Nothing the run itself touches is ever backed by a file, so a file cut
// short meanwhile can't fault it (on Linux 5.14 and later; an older kernel,
// which can't make pages present ahead, copies them as the tiles are
// written). Returns nullptr after a refusal, which refusal holds. The set lives until the process
// ends.
RomImageSet* LoadRomImagesForChange(const char* const* names, const RomImageChange& change, std::string& refusal);
