#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The encodings of Tiled's layer data, shared by the TMX and JSON readers.

// Decodes base64 (white space ignored, padding optional at the very end);
// false on any other character or a cut-off group.
bool DecodeBase64(const char* text, size_t length, std::vector<uint8_t>& bytes);

// Layer data given as text: "csv" (TMX only), or "base64" with compression
// "", "zlib", "gzip" or "zstd" (zlib and gzip streams are told apart by
// their headers, as Tiled does), into exactly cells GIDs. where names the
// layer or chunk in messages ("layer ground of F").
bool DecodeLayerText(const char* encoding, const char* compression, const char* text, size_t length,
                     int64_t cells, const std::string& where, std::vector<uint32_t>& gids, std::string& refusal);

// The message for layer data that hold another number of cells.
std::string WrongCellCount(const std::string& where, int64_t got, int64_t wanted);

// Checks a layer or chunk size and the area that the converter can hold.
constexpr int64_t kMaxTiledCells = 1048576;
bool CheckLayerSize(int64_t width, int64_t height, const char* name, std::string& refusal);
