#pragma once

#include <cstddef>
#include <cstdint>

// What each fuzz target runs on one input; the regression tests run the same
// on every kept input. Each aborts when a result breaks what the tools promise.

enum class ForcedPcxFormat { kAsGiven, kPlanar16, kPacked16, kIndexed256 };

// The PCX reader; with a forced format the input's header is made to name
// that format, so the input's bytes go to the decoder of that format.
void FuzzPcxPicture(const uint8_t* data, size_t size, ForcedPcxFormat format);

// The PNG reader, header and every row; an input without the PNG signature
// gets one put in front.
void FuzzPngPicture(const uint8_t* data, size_t size);

// Kelvane's conversion in memory: byte 0 picks the tile size, bytes 1 to 4
// are Offset (little-endian), the rest is the picture.
void FuzzTileConversion(const uint8_t* data, size_t size);

// Osmarek's conversion in memory: bytes 0 to 3 are Offset, bytes 4 to 9 the
// tile file header, the rest is the map file.
void FuzzMapConversion(const uint8_t* data, size_t size);

// TileView's map: byte 0 picks the tile size, bytes 1 and 2 the map width,
// the rest is the tile map file; its codes are checked and every row drawn.
void FuzzTileMapView(const uint8_t* data, size_t size);

// TileView's pages and entries: byte 0 picks the tile size, the form (bit 4)
// and a map cut off mid-entry (bit 5), byte 1 the palette base, byte 2 the
// palettes in the file, bytes 3 and 4 the cells or pages across and the
// pages down; the rest is the entries. The entries are checked and rows of
// every row of cells drawn; pages twice, holding their strips and reading
// them again for each row.
void FuzzLayerView(const uint8_t* data, size_t size);

// Osmarek's readers of Tiled maps, TMX and JSON, and the tile numbers of
// what they read.
void FuzzTmxMap(const uint8_t* data, size_t size);
void FuzzJsonMap(const uint8_t* data, size_t size);

// Osmarek's readers of external Tiled tilesets, TSX and JSON, and the
// entries of a map made of the tiles that they give properties.
void FuzzTsxTileset(const uint8_t* data, size_t size);
void FuzzJsonTileset(const uint8_t* data, size_t size);

// SceneCut's cut in memory: byte 0 picks the tile size (bits 0-1), the entries
// format (bit 2), no flips (bit 3), palette rows (bit 4) and a transparent
// colour (bit 5, the colour from bytes 4 to 6); byte 1 the palette base;
// bytes 2 and 3 the first code; the rest is the picture.
void FuzzSceneCut(const uint8_t* data, size_t size);

// The same cut with --fit: byte 0 picks the tile size (bits 0-1), the entries
// format (bit 2), no flips (bit 3), the dither (bits 4-5) and a transparent
// colour (bit 6, from bytes 4 to 6); byte 1 the palette base, byte 2 the
// palettes K, byte 3 the first code; the rest is the picture.
void FuzzSceneFit(const uint8_t* data, size_t size);

// SpriteCut's cut in memory: byte 0 picks the layout tiles (bit 0), no flips
// (bit 1), palette rows (bit 2), a transparent colour (bit 3, the colour from
// bytes 8 to 10) and a grid (bit 4, of bytes 4 and 5 modulo 64 plus 1
// pixels); byte 1 the palette base; bytes 2 and 3 the first code; bytes 6
// and 7 the origin (signed); the rest is the sheet. The Frames file is read
// back and every entry checked against the board's limits.
void FuzzSpriteCut(const uint8_t* data, size_t size);

// An Aseprite sprite-sheet description: a refusal is one line; the frames
// read have whole sizes and durations of at least 1.
void FuzzAsepriteSheet(const uint8_t* data, size_t size);

// Wendrel's split of a program image.
void FuzzRomSplit(const uint8_t* data, size_t size);

// SongBank's VGM reader (the whole file as given, or unpacked when it
// begins with gzip's signature) and, for what it reads, the song's steps,
// their tokens and the compressed stream: a refusal is one line; a song's
// writes are in time order within its length.
void FuzzVgmReader(const uint8_t* data, size_t size);

// RomSet's manifest reader (toml++ and the tables' keys): a refusal is one
// line naming the manifest, a line and a column; a manifest read names its
// board and a name for every asset.
void FuzzManifest(const uint8_t* data, size_t size);

// Fixed-format forms, one for each PCX fuzz target.
inline void FuzzPcxPicture_AsGiven(const uint8_t* d, size_t n) { FuzzPcxPicture(d, n, ForcedPcxFormat::kAsGiven); }
inline void FuzzPcxPicture_Planar16(const uint8_t* d, size_t n) { FuzzPcxPicture(d, n, ForcedPcxFormat::kPlanar16); }
inline void FuzzPcxPicture_Packed16(const uint8_t* d, size_t n) { FuzzPcxPicture(d, n, ForcedPcxFormat::kPacked16); }
inline void FuzzPcxPicture_Indexed256(const uint8_t* d, size_t n) { FuzzPcxPicture(d, n, ForcedPcxFormat::kIndexed256); }

// SampleBank's sound reader (libsndfile through the project's byte source,
// resampled as it is read) and, for what it reads, the shaping and the
// encoder: byte 0 picks the chip's rate (bit 0), --trim (bit 1) and
// --normalize (bit 2); the rest is the sound file.
void FuzzSoundReader(const uint8_t* data, size_t size);
