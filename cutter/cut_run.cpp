/*
 * Loads the four ROM images a cut adds to and writes them back with its palettes and layer file,
 * finding each file by its distance from Rom1's row in the file table.
 */
#include "cutter/cut_run.h"

#include <string>

#include "common/console.h"

bool LoadCutRomImages(const RunFiles& files, size_t rom1_row, RomImageSet& roms) {
  const char* names[4];
  RunFilePaths(files, rom1_row, 4, names);
  std::string refusal;
  return LoadRomImageFiles(names, roms, true, refusal) || PrintRefusal(refusal);
}

bool WriteCutOutputs(const RunFiles& files, size_t rom1_row, const RomImageSet& roms,
                     const std::vector<uint8_t>& palette_file, const std::vector<uint8_t>& layer_file,
                     const BuildFiles& build_files) {
  // The table needs at least rom1_row + 6 rows; rows not set below keep an empty RunOutput.
  std::vector<RunOutput> outputs(files.table->count);
  for (size_t i = 0; i < 4; ++i) outputs[rom1_row + i] = {roms.rom[i]};
  outputs[rom1_row + 4] = {palette_file.data(), palette_file.size()};
  outputs[rom1_row + 5] = {layer_file.data(), layer_file.size()};
  return WriteRunFiles(files, outputs.data(), build_files);
}
