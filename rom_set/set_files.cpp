/*
 * Turns the finished images of a set into a list of files, one for each entry of the board's file
 * table. An entry's role picks the image its bytes come from. Each path and its bytes are appended
 * at the same moment, so the two vectors stay in step if they came in with equal lengths. Both
 * result.images and manifest.board must be set before the call.
 */
#include <cstring>

#include "rom_set/rom_set.h"
#include "sample_bank/phrase_table.h"

void ListSetFiles(const Manifest& manifest, const RomSetResult& result, const std::string& folder,
                  std::vector<std::string>& paths, std::vector<std::vector<uint8_t>>& contents) {
  const SetImages& images = *result.images;
  const BoardDescription& board = *manifest.board;
  for (size_t i = 0; i < board.file_count; ++i) {
    const RomFileEntry& file = board.files[i];
    // The zero fill is what a kLogic entry ends up with, as its case copies nothing.
    std::vector<uint8_t> bytes(file.size, 0);
    switch (file.role) {
      case RomRole::kGraphics:
        std::memcpy(bytes.data(), images.graphics.rom[file.index], file.size);
        break;
      case RomRole::kProgram:
        std::memcpy(bytes.data(), images.program[file.index], file.size);
        break;
      case RomRole::kUpperProgram:
        // MAME loads it as 16-bit words, byte-swapped: the 68000's even byte
        // is the file's odd one.
        for (size_t k = 0; k + 1 < file.size; k += 2) {
          bytes[k] = images.upper_program[k + 1];
          bytes[k + 1] = images.upper_program[k];
        }
        break;
      case RomRole::kSoundProgram:
        std::memcpy(bytes.data(), images.sound_program, file.size);
        break;
      case RomRole::kSamples:
        std::memcpy(bytes.data(), images.bank + file.index * kRomSize, file.size);
        break;
      case RomRole::kLogic:
        break;
    }
    // An empty folder gives the bare file name, and a slash is added only where the folder lacks
    // one: "out" and "out/" both give "out/" before the name.
    paths.push_back(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + file.name);
    contents.push_back(std::move(bytes));
  }
}
