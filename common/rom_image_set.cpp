/*
 * Loads one ROM image through LoadFile and turns each result but success, or a missing file that
 * is allowed, into a printed refusal.
 */
#include "rom_image_set.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "file_input.h"

bool LoadRomImageFile(const char* name, uint8_t* image, bool missing_ok) {
  size_t size;
  int error;
  switch (LoadFile(name, image, kRomImageSize, size, error)) {
    case LoadResult::kLoaded:
      return true;
    case LoadResult::kMissing:
      // The caller gets the same true as for a file that was read.
      if (missing_ok) return true;
      PrintMessage("Unable to read %s: %s.\n", name, std::strerror(ENOENT));
      return false;
    case LoadResult::kTooLarge:
      PrintMessage("%s is longer than the 524288 bytes of a ROM image.\n", name);
      return false;
    case LoadResult::kFailed:
      PrintMessage("Unable to read %s: %s.\n", name, std::strerror(error));
      return false;
  }
  return false;
}
