#pragma once

#include <cstdint>
#include <string>

#include "common/function_ref.h"
#include "tile_viewer/tile_render.h"

// The widest and tallest picture written: libpng's own limit for readers.
constexpr int64_t kMaxPreviewSide = 1000000;

// Fills row y of the picture (packed 4-bit indices, or RGBA); false to stop
// (the maker has set refusal).
using PreviewRowMaker = FunctionRef<bool(uint32_t y, uint8_t* row, std::string& refusal)>;

// Writes an indexed-colour PNG of width x height pixels, bit depth 4 and a
// 16-entry palette, row by row as make_row gives them, and replaces path with
// it the way every output is replaced. For a preview the rows are stored
// unfiltered (as PNG advises for palette pictures) and compressed at zlib
// level 1, the fastest. On failure path is left as it was and refusal holds
// one line.
bool WritePreviewPng(const char* path, uint32_t width, uint32_t height, const BoardColour* colours,
                     PreviewRowMaker make_row, std::string& refusal);

// The same for a picture in colour: an 8-bit RGBA PNG (colour type 6), the
// rows given by make_row as 4 bytes a pixel (red, green, blue, alpha), at
// the same settings.
bool WriteRgbaPreviewPng(const char* path, uint32_t width, uint32_t height, PreviewRowMaker make_row,
                         std::string& refusal);
