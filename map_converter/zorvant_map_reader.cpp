/*
 * Turns a map file into big-endian tile codes in steps, each working on the result of the one
 * before. The map header gives the cell count and the tile file's name, the cell records give the
 * tile numbers, and these plus a tile base give the codes. The tile file's header is read only for
 * its tile size, which the tile base depends on. The readers check sizes before they use them and
 * stop at the first refusal, but the output buffers must already have room for the accepted cell
 * count.
 */
#include "map_converter/zorvant_map_reader.h"

#include <cerrno>
#include <cstring>

#include "board/tile_codes.h"
#include "common/console.h"

namespace {

int32_t ReadLittle32(const uint8_t* bytes) {
  // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted by
  // 24 would overflow an int. FF FF FF FF comes out as -1.
  uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

uint16_t ReadLittle16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::string ReadFailure(const char* what, const char* name, const ByteSource& source) {
  // A read can come up short with no error code set; EIO then stands in, so that the message
  // doesn't report success as the reason.
  return FormatText("Unable to read %s %s: %s.\n", what, name,
                    std::strerror(source.error != 0 ? source.error : EIO));
}

// The first size bytes of a file: false, with the message, when they can't
// be read or the file is shorter ("Map file F is shorter than its 308-byte
// header.").
bool ReadFileHeader(ByteSource& source, const char* what, const char* What, const char* name, uint8_t* bytes,
                    size_t size, std::string& refusal) {
  size_t got = ReadSourceAt(source, 0, bytes, size);
  if (source.error != 0) {
    refusal = ReadFailure(what, name, source);
    return false;
  }
  if (got < size) {
    refusal = FormatText("%s %s is shorter than its %zu-byte header.\n", What, name, size);
    return false;
  }
  return true;
}

// Cells read per block: as many whole cells as fit in 64 KiB.
constexpr size_t kCellsPerBlock = 65536 / kMapCellSize;

}  // namespace

bool ReadMapHeader(ByteSource& source, const char* name, MapHeader& header, std::string& refusal) {
  uint8_t bytes[kMapHeaderSize];
  if (!ReadFileHeader(source, "map file", "Map file", name, bytes, kMapHeaderSize, refusal)) return false;
  header.map_width = ReadLittle32(bytes + 12);
  header.map_height = ReadLittle32(bytes + 16);
  // Tested before the product, as two negative sides would multiply to a positive cell count.
  if (header.map_width < 0 || header.map_height < 0) {
    refusal = FormatText("Map file %s has a negative size (%d x %d cells).\n", name, header.map_width,
                         header.map_height);
    return false;
  }
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit below. A
  // side of 0 is accepted and gives no cells.
  header.cell_count = static_cast<int64_t>(header.map_width) * header.map_height;
  if (header.cell_count > kMaxMapCells) {
    refusal = FormatText("Map file %s has %d x %d cells, more than the 1048576 the converter holds.\n",
                         name, header.map_width, header.map_height);
    return false;
  }
  const char* text = reinterpret_cast<const char*>(bytes + 20);
  // The length is bounded because a name that fills all 288 bytes has no terminating zero.
  header.tile_file_name.assign(text, strnlen(text, kMapHeaderSize - 20));
  return true;
}

bool ReadTileNumbers(ByteSource& source, const char* name, int64_t cell_count, uint16_t* tile_numbers,
                     std::string& refusal) {
  // Cell i's tile number is at bytes 308 + 20i and 309 + 20i.
  int64_t cells_held = source.size < kMapHeaderSize + 2
                           ? 0
                           : static_cast<int64_t>((source.size - kMapHeaderSize - 2) / kMapCellSize) + 1;
  // A cell counts once its first two bytes are there: 310 to 329 bytes hold one tile number, 330
  // hold two.
  if (cells_held < cell_count) {
    refusal = FormatText("Map file %s holds the tile numbers of %lld of its %lld cells.\n", name,
                         static_cast<long long>(cells_held), static_cast<long long>(cell_count));
    return false;
  }
  uint8_t block[kCellsPerBlock * kMapCellSize];
  int64_t done = 0;
  while (done < cell_count) {
    size_t cells = cell_count - done < static_cast<int64_t>(kCellsPerBlock)
                       ? static_cast<size_t>(cell_count - done)
                       : kCellsPerBlock;
    // Stops after the last cell's number, since the file may end there and a read of whole cells
    // would come up short. One cell takes 2 bytes, a full block of 3276 takes 65502.
    size_t wanted = (cells - 1) * kMapCellSize + 2;
    uint64_t at = kMapHeaderSize + static_cast<uint64_t>(done) * kMapCellSize;
    if (ReadSourceAt(source, at, block, wanted) != wanted) {
      refusal = ReadFailure("map file", name, source);
      return false;
    }
    for (size_t i = 0; i < cells; ++i) tile_numbers[done + static_cast<int64_t>(i)] = ReadLittle16(block + i * kMapCellSize);
    done += static_cast<int64_t>(cells);
  }
  return true;
}

bool ReadTileFileHeader(ByteSource& source, const char* name, TileFileHeader& header,
                        std::string& refusal) {
  uint8_t bytes[kTileFileHeaderSize];
  if (!ReadFileHeader(source, "tile file", "Tile file", name, bytes, kTileFileHeaderSize, refusal)) return false;
  header.tile_width = ReadLittle16(bytes + 2);
  header.tile_height = ReadLittle16(bytes + 4);
  if (BytesPerTileOf(header.tile_width, header.tile_height) == 0) {
    refusal = FormatText("Tile file %s gives tiles of %u x %u pixels, too small to count a tile base by.\n",
                         name, header.tile_width, header.tile_height);
    return false;
  }
  return true;
}

void MakeTileCodes(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base,
                   uint8_t* tile_map) {
  for (int64_t i = 0; i < cell_count; ++i) {
    const uint16_t code = TileCodeFrom(tile_base, tile_numbers[i]);
    tile_map[2 * i] = static_cast<uint8_t>(code >> 8);
    tile_map[2 * i + 1] = static_cast<uint8_t>(code);
  }
}
