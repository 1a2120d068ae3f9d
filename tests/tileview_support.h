#pragma once

#include <cstdint>
#include <map>
#include <png.h>
#include <string>
#include <vector>

#include "tests/board_decoder.h"
#include "tests/test_support.h"

// What the TileView tests share.

// A PNG as libpng itself reads it: for an indexed picture one colour index
// a byte (packed pixels spread out), for RGBA four bytes a pixel.
struct DecodedPng {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  Bytes indices;  // the pixels, width x height x (1 or 4) bytes
};

DecodedPng DecodePng(const std::string& path);

// Four ROM images of patterned bytes, written as rom1 to rom4 in folder.
RomFiles FillRoms(const TempFolder& folder);

// Every file in a folder and its content ("name/" for a folder), to show
// that a run changed nothing.
std::map<std::string, Bytes> Snapshot(const std::string& path);

// Runs TileView in folder, beside an old out.png and a folder sub/, and
// expects exit status 1, exactly message on standard output, and every file
// as it was.
void ExpectTileViewRefuses(const TempFolder& folder, const std::vector<std::string>& arguments,
                           const std::string& message);
