#pragma once

#include <string>

#include "rom_set/manifest.h"
#include "rom_set/rom_set.h"

// One self-contained HTML page of the set (pictures and sounds embedded as
// data: addresses): the graphics ROM map to scale, each scene and map as the
// board shows it, each sheet's frames with its tags animated, the palettes
// as swatches, each sound as the chip plays it, and the symbols.
bool MakeReport(const Manifest& manifest, const RomSetResult& result, std::string& page, std::string& refusal);
