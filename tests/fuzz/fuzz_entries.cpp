/*
 * Feeds arbitrary bytes to the readers, converters, cutters and viewers of pictures, maps,
 * tilesets, sprites, sounds, songs and manifests, and aborts when a result breaks a rule. Where an
 * entry point needs settings, it takes them from the first few bytes and hands the rest over as
 * the file in memory. What is read is then held to ranges, sizes and layouts, or rebuilt in a
 * second, simpler way and compared; a refusal is mostly checked to be one line of text. Buffers,
 * images and workspaces in function statics live on from one input to the next without locks, so
 * the entry points must be called one at a time.
 */
#include "tests/fuzz/fuzz_entries.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/board_decoder.h"
#include "common/file_input.h"
#include "map_converter/zorvant_map_reader.h"
#include "map_converter/tiled_attributes.h"
#include "map_converter/tiled_map.h"
#include "tile_converter/picture_conversion.h"
#include "picture/picture_reader.h"
#include "rom_splitter/program_splitter.h"
#include "tile_viewer/layer_view.h"
#include "sample_bank/oki_adpcm.h"
#include "sample_bank/sample_bank.h"
#include "rom_set/manifest.h"
#include "song_bank/song_stream.h"
#include "song_bank/vgm_reader.h"
#include "scene_cutter/scene_cut.h"
#include "sprite_cutter/aseprite_sheet.h"
#include "sprite_cutter/sprite_cut.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "tile_viewer/tile_views.h"
#include "common/work_memory.h"

namespace {

// Calls abort itself rather than assert, so that the checks also hold in builds with NDEBUG, and a
// fuzzer sees a broken rule as a crash of that input.
void Require(bool condition) {
  if (!condition) std::abort();
}

// Room for rows of the widest picture a header can give (65536 pixels).
uint8_t row_buffer[65536 + kDecodeSlack];

// Reads the picture's rows one at a time; true when every row came.
bool ReadEveryRow(PictureReader& reader, const PictureInfo& info, ForcedPcxFormat format,
                  std::string& refusal) {
  // Only the two forced 16-colour layouts promise indices of 0 to 15. With kAsGiven the input
  // chooses its own depth, so nothing is asked of the values.
  const bool sixteen = format == ForcedPcxFormat::kPlanar16 || format == ForcedPcxFormat::kPacked16;
  for (int32_t y = 0; y < info.height; ++y) {
    // The reader goes on from where the last call stopped, so the same buffer serves for each row.
    // On false, refusal holds the reason and the caller checks it.
    if (!ReadPictureRows(reader, row_buffer, 1, refusal)) return false;
    // Having the flag in the loop's condition skips the whole walk for the other formats.
    for (int32_t x = 0; sixteen && x < info.width; ++x) Require(row_buffer[x] <= 15);
  }
  return true;
}

// Four images of a fixed pattern, for the viewers.
const RomImageSet& FuzzRoms() {
  // Filled on the first call and kept for the whole process. The pattern depends on nothing but
  // the byte's index, so an input that fails draws the same tiles when it is run again.
  static auto roms = [] {
    auto set = std::make_unique<RomImageSet>();
    // The four images get the same bytes: the low 8 bits of the index times the constant, shifted
    // right by 13.
    for (auto& image : set->rom)
      for (size_t i = 0; i < kRomImageSize; ++i) image[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return set;
  }();
  return *roms;
}

// A layer drawn as MakeLayerRow draws it: each row of cells loaded by its
// first pixel row, and one more of its rows drawn.
struct DrawnLayer {
  // Once StartLayer has run, view points into the other members, so a started layer must not be
  // copied or moved, nor its vectors resized, while its view is in use.
  ByteSource source;
  std::vector<uint8_t> row_entries, strips, rgba, packed_row;
  std::vector<uint32_t> band = std::vector<uint32_t>(kTileBandGroups);
  LayerView view;
  std::string refusal;
};

// Sets up a layer for one map and returns whether CheckLayerEntries accepts its entries, with the
// reason in layer.refusal if not. The view keeps the address of palettes, so that must outlive the
// drawing.
bool StartLayer(DrawnLayer& layer, const std::vector<uint8_t>& map, MapFormat form, int32_t tile_size,
                const LayerMapSize& size, const LayerPalettes& palettes, size_t strip_room) {
  OpenMemorySource(map.data(), map.size(), layer.source);
  // Buffers of exactly the sizes asked for, so that a step past them is caught.
  layer.row_entries.resize(kEntryBytes * size.cells_across);
  layer.strips.resize(strip_room);
  // Four bytes a pixel here and half a byte in packed_row: 64 cells of 8 pixels are 512 pixels, so
  // 2048 bytes of rgba and 256 of packed_row.
  layer.rgba.resize(4 * size.cells_across * static_cast<size_t>(tile_size));
  layer.packed_row.resize(size.cells_across * static_cast<size_t>(tile_size) / 2);
  // Assigning the whole view also puts loaded_strip back to -1. The layers are used again for the
  // next input, and strips still in memory from the last map must not pass for this one's.
  layer.view = {.roms = &FuzzRoms(),
                .tile_size = tile_size,
                .form = form,
                .size = size,
                .pages_across = size.cells_across / kPageCells,
                .source = &layer.source,
                .map_name = "fuzz.scr",
                .palettes_name = "fuzz.pal",
                .palettes = &palettes,
                .row_entries = layer.row_entries.data(),
                .strips = layer.strips.data(),
                .strip_room = strip_room,
                .loaded_strip = -1,
                .band = layer.band.data(),
                .packed_row = layer.packed_row.data()};
  return CheckLayerEntries(layer.view, layer.refusal);
}

// The entry of cell (column, row) in a page of the layer of tile_size, as the
// board's scan order places it (scroll1, scroll2, scroll3).
size_t ScanIndexOnTheBoard(int32_t tile_size, uint64_t column, uint64_t row) {
  // Within a page the entries run down a column first, then on to the next column, then to the
  // next band of rows. For 8-pixel tiles column 3, row 33 gives 1 + 96 + 2048 = 2145. The masks
  // take the place within the page, so callers can pass cell numbers of the whole map, and each of
  // the three forms covers 0 to 4095.
  if (tile_size == 8) return (row & 0x1f) + ((column & 0x3f) << 5) + ((row & 0x20) << 6);
  if (tile_size == 16) return (row & 0x0f) + ((column & 0x3f) << 4) + ((row & 0x30) << 6);
  return (row & 0x07) + ((column & 0x3f) << 3) + ((row & 0x38) << 6);
}

// Cannot be mistaken for a colour, since those are 0xRGB and at most 0x0FFF.
constexpr uint16_t kSeeThroughPixel = 0xFFFF;
// Larger cuts are left to the tests' own scenes: the picture is held whole here.
constexpr uint64_t kMostRedrawnPixels = 1u << 22;

// The picture as a user expects the board to show it: each colour 0xRGB
// rounded from 8 bits by (c + 8) / 17, kSeeThroughPixel where it is
// transparent (alpha below 128 or the key colour; with palette rows, index
// 15 of each row of 16).
std::vector<uint16_t> ExpectedView(const uint8_t* picture, size_t size, const SceneSettings& settings, uint64_t width,
                                   uint64_t height) {
  auto reader = std::make_unique<PictureReader>();
  PictureInfo info;
  std::string refusal;
  ByteSource source;
  OpenMemorySource(picture, size, source);
  std::vector<uint16_t> view(width * height);
  // Gives the nearest of the 16 levels 0, 17, 34 up to 255: 8 becomes 16 / 17 = 0, 9 becomes 17 /
  // 17 = 1 and 255 becomes 263 / 17 = 15.
  auto rounded = [](const uint8_t* rgb) {
    return static_cast<uint16_t>((rgb[0] + 8) / 17 << 8 | (rgb[1] + 8) / 17 << 4 | (rgb[2] + 8) / 17);
  };
  // With palette rows the index decides, not the colour: index 31 is the last of the second row
  // and see-through whatever its colour, while index 30 is looked up in source_colours at byte 90.
  if (settings.colours.palette_rows) {
    std::vector<uint8_t> indices(width * height + kDecodeSlack);
    // The cut has already accepted this same picture, so a refusal while opening or reading it
    // here is itself a failure.
    Require(OpenPictureReader(source, "fuzz.png", *reader, info, refusal));
    Require(ReadPictureRows(*reader, indices.data(), height, refusal));
    for (size_t i = 0; i < view.size(); ++i) {
      view[i] = indices[i] % 16 == 15 ? kSeeThroughPixel : rounded(info.source_colours + 3 * indices[i]);
    }
    return view;
  }
  // Like the other buffers that rows are decoded into, this one is longer than its pixels by
  // kDecodeSlack.
  std::vector<uint8_t> rgba(4 * width * height + kDecodeSlack);
  Require(OpenRgbaPictureReader(source, "fuzz.png", *reader, info, refusal));
  Require(ReadPictureRowsRgba(*reader, rgba.data(), height, refusal));
  for (size_t i = 0; i < view.size(); ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    const uint32_t rgb = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    // The key is compared with the full 24-bit colour, before rounding, so a neighbour that rounds
    // to the same 0xRGB stays visible. An alpha of 127 is see-through, 128 is not.
    const bool see_through = p[3] < 128 || (settings.colours.has_transparent_colour && rgb == settings.colours.transparent_colour);
    view[i] = see_through ? kSeeThroughPixel : rounded(p);
  }
  return view;
}

// The cut's tiles, palettes and entries, drawn the way the board shows them
// (the tile layout of tests/board_decoder.h, the scan order above, pen 15
// see-through), give back the picture; the cells of pages past it show pen 15.
void RequireTilesRedrawPicture(const uint8_t* picture, size_t size, const SceneSettings& settings,
                               const RomImageSet& roms, const SceneResult& result) {
  const int32_t side = settings.tile_size;
  const uint64_t columns = static_cast<uint64_t>(result.columns), rows = static_cast<uint64_t>(result.rows);
  const uint64_t width = columns * static_cast<uint64_t>(side), height = rows * static_cast<uint64_t>(side);
  // The limit is 4194304 pixels, as in a picture of 2048 by 2048. Past it the redraw is left out,
  // while the checks made by the caller still hold.
  if (width * height > kMostRedrawnPixels) return;
  // A redrawn picture is held to what the fit says it drew.
  const std::vector<uint16_t> expected =
      result.fitted ? result.shown : ExpectedView(picture, size, settings, width, height);
  RomFiles board;
  std::vector<uint8_t>* images[4] = {&board.rom1, &board.rom2, &board.rom3, &board.rom4};
  // The board decoder takes the images as four vectors, so they are copied. The images themselves
  // are only read here.
  for (size_t i = 0; i < 4; ++i) images[i]->assign(roms.rom[i], roms.rom[i] + kRomImageSize);
  const bool pages = settings.format == MapFormat::kPages;
  // Pages are 64 cells each way, so the cells are rounded up to whole pages: 65 columns give 128
  // and 64 stay 64. A plain map of entries has no cells beyond the picture.
  const uint64_t across = pages ? (columns + 63) / 64 * 64 : columns;
  const uint64_t down = pages ? (rows + 63) / 64 * 64 : rows;
  for (uint64_t row = 0; row < down; ++row) {
    for (uint64_t column = 0; column < across; ++column) {
      // Pages lie one after another, row of pages by row of pages. With two pages across and
      // 16-pixel tiles, column 70, row 3 is in page 1 at scan index 3 + (6 << 4) = 99, so its
      // entry is at kPageBytes + 99 * kEntryBytes.
      const size_t entry = pages ? (row / 64 * (across / 64) + column / 64) * kPageBytes +
                                       kEntryBytes * ScanIndexOnTheBoard(side, column, row)
                                 : kEntryBytes * (row * columns + column);
      const uint8_t* at = result.map_file.data() + entry;
      // Both words of an entry have their high byte first.
      const size_t code = static_cast<size_t>(at[0] << 8 | at[1]);
      const uint32_t attribute = static_cast<uint32_t>(at[2] << 8 | at[3]);
      // Entries count palettes from the board's first one, while palette_file starts at
      // palette_base. With base 4, attribute 0x26 names palette 6, the third in the file, flipped
      // in x. The caller has checked that the number is not below the base, so the subtraction
      // cannot wrap.
      const size_t palette = (attribute & 0x1F) - settings.colours.palette_base;
      // An 8-pixel tile is decoded by the parity of its column as well as its code, so it has to
      // look right in the kind of column where the map puts it.
      const std::vector<uint8_t> tile = side == 8    ? BoardTile8(board, code, (column & 1) != 0)
                                        : side == 16 ? BoardTile16(board, code)
                                                     : BoardTile32(board, code);
      for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
          // The tile is walked in screen order and read mirrored: with a side of 8 and the x flip
          // set, screen pixel 0 comes from tile pixel 7.
          const int32_t from_x = (attribute & 0x20) != 0 ? side - 1 - x : x;
          const int32_t from_y = (attribute & 0x40) != 0 ? side - 1 - y : y;
          const uint8_t pen = tile[static_cast<size_t>(from_y * side + from_x)];
          // A palette is 16 words of two bytes, so pen 3 of the third palette is at byte 64 + 6 =
          // 70. The mask below drops the word's top four bits, which are no part of 0xRGB.
          const uint8_t* word = result.palette_file.data() + 32 * palette + 2 * pen;
          const uint16_t seen = pen == 15 ? kSeeThroughPixel : static_cast<uint16_t>((word[0] << 8 | word[1]) & 0x0FFF);
          // Padding cells exist only when pages round the size up. They have no pixel in expected,
          // so they must be tested before it is indexed.
          if (column >= columns || row >= rows) {
            Require(seen == kSeeThroughPixel);
          } else {
            const uint64_t px = column * static_cast<uint64_t>(side) + static_cast<uint64_t>(x);
            const uint64_t py = row * static_cast<uint64_t>(side) + static_cast<uint64_t>(y);
            Require(seen == expected[py * width + px]);
          }
        }
      }
    }
  }
}

}  // namespace

// Byte 0 picks the tile size and the map's form, byte 1 the first palette, byte 2 how many
// palettes, bytes 3 and 4 the map's shape; the map's content starts at byte 5.
void FuzzLayerView(const uint8_t* data, size_t size) {
  if (size < 5) return;
  const int32_t sizes[] = {8, 16, 32};
  const int32_t tile_size = sizes[data[0] % 3];
  const MapFormat form = data[0] & 0x10 ? MapFormat::kPages : MapFormat::kEntries;
  const uint32_t base = data[1] % 32;
  const uint64_t palette_count = 1 + data[2] % 40;
  std::vector<uint8_t> map;
  uint64_t across = 0;
  // Here across counts cells, while for pages it counts pages. An input of just five bytes with
  // bit 5 clear gives an empty map, which must be refused, or the check on cells_down further on
  // fails.
  if (form == MapFormat::kEntries) {
    across = 1 + data[3] % 64;
    map.assign(data + 5, data + size);
  } else {
    // Whole pages, one or two, filled with the input over and over.
    across = 1 + data[3] % 2;
    // At most two pages in all: one page across may have a second below it, two across have a
    // single row of pages.
    const size_t down = across == 1 ? 1 + data[4] % 2 : 1;
    map.resize(across * down * kPageBytes);
    // The test of size in the loop's condition also keeps the remainder from dividing by zero:
    // with nothing after the five settings bytes, the pages stay zero.
    for (size_t i = 0; i < map.size() && size > 5; ++i) map[i] = data[5 + i % (size - 5)];
  }
  // Bit 5: a map that isn't a whole number of entries or pages.
  for (int extra = data[0] & 0x20 ? 1 + data[4] % 6 : 0; extra > 0; --extra) map.push_back(0);
  static LayerPalettes palettes;
  // The palette bytes are a fixed pattern made once, so that a run depends on the input alone for
  // its colours.
  static const std::vector<uint8_t> words = [] {
    std::vector<uint8_t> bytes(kMaxPalettes * kLayerPaletteBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 40503u >> 3);
    return bytes;
  }();
  SetLayerPalettes(words.data(), palette_count, base, palettes);
  LayerMapSize layer_size;
  std::string refusal;
  if (!MeasureLayerMap(form, map.size(), across, "fuzz.scr", layer_size, refusal)) {
    // The first line break must be the last character, so there is exactly one. The test for an
    // empty text is needed beside it: find would give npos and size() - 1 would wrap round to the
    // same value, so an empty refusal would pass.
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  Require(layer_size.cells_across > 0 && layer_size.cells_down > 0);
  // The entries of one strip of a single page, the least room that the second drawing gets,
  // against kLayerStripRoom for the first.
  const size_t strip = PageStripRows(tile_size) * kPageCells * kEntryBytes;
  static DrawnLayer held, again;
  const bool checked = StartLayer(held, map, form, tile_size, layer_size, palettes, kLayerStripRoom);
  if (!checked) {
    Require(!held.refusal.empty() && held.refusal.find('\n') == held.refusal.size() - 1);
    return;
  }
  // Pages are drawn again with room for one page's strip only, reading the
  // strips again for each row: the same picture must come.
  const bool twice = form == MapFormat::kPages;
  // The second layer has the same map and palettes as the first, whose entries were just accepted,
  // so a refusal here is a failure. For plain entries it is not started at all.
  Require(!twice || StartLayer(again, map, form, tile_size, layer_size, palettes, strip));
  const uint32_t side = static_cast<uint32_t>(tile_size);
  for (uint32_t row = 0; row < layer_size.cells_down; ++row) {
    // Two pixel rows of each row of cells: its first, and one that moves about from cell row to
    // cell row. With 16-pixel tiles cell row 0 also draws pixel row 3, cell row 1 its row 10 and
    // cell row 2 its row 1.
    for (uint32_t y : {row * side, row * side + (row * 7 + 3) % side}) {
      Require(MakeLayerRow(held.view, y, held.rgba.data(), held.refusal));
      for (size_t i = 0; i < held.rgba.size(); i += 4) {
        const uint8_t alpha = held.rgba[i + 3];
        // A pixel is either wholly opaque or four zero bytes, so no leftover colour may hide under
        // an alpha of zero.
        Require(alpha == 255 || (alpha == 0 && held.rgba[i] == 0 && held.rgba[i + 1] == 0 && held.rgba[i + 2] == 0));
      }
      if (!twice) continue;
      Require(MakeLayerRow(again.view, y, again.rgba.data(), again.refusal));
      Require(again.rgba == held.rgba);
    }
  }
}

// With a forced format the header is overwritten, so that the bytes get as far as that format's
// decoder instead of being turned away at the header.
void FuzzPcxPicture(const uint8_t* data, size_t size, ForcedPcxFormat format) {
  std::vector<uint8_t> file(data, data + size);
  // A PCX header is 128 bytes long. A shorter input has no room for the forced fields and goes in
  // as it is, to be refused.
  if (format != ForcedPcxFormat::kAsGiven && file.size() >= 128) {
    file[0] = 0x0A;
    file[1] = 5;
    // Keeps one bit of the encoding byte, so the input still chooses between plain and run-length
    // coded rows.
    file[2] &= 1;
    // Bits per pixel here and planes in byte 65: 1 bit in 4 planes for kPlanar16, 4 bits in 1
    // plane for kPacked16, and 8 bits in 1 plane for the remaining format.
    file[3] = format == ForcedPcxFormat::kPlanar16 ? 1 : format == ForcedPcxFormat::kPacked16 ? 4 : 8;
    file[65] = format == ForcedPcxFormat::kPlanar16 ? 4 : 1;
  }
  ByteSource source;
  OpenMemorySource(file.data(), file.size(), source);
  PictureReader reader;
  PictureInfo info;
  std::string refusal;
  // Pictures too large for any tile set are refused before their rows are
  // read, so only the rows of those that could fit are decoded here.
  bool small = false;
  if (OpenPictureReader(source, "fuzz.pcx", reader, info, refusal)) {
    Require(info.width >= 0 && info.height >= 0);
    // The palette is 256 colours of three components, each held in 6 bits.
    for (int i = 0; i < 768; ++i) Require(info.source_palette[i] < 64);
    if (format == ForcedPcxFormat::kPlanar16 || format == ForcedPcxFormat::kPacked16) {
      // Sixteen colours fill the first 48 components. The rest must be zero and not left over from
      // the file.
      for (int i = 48; i < 768; ++i) Require(info.source_palette[i] == 0);
    }
    // Widened to 64 bits before multiplying, as two large sides would overflow 32.
    small = static_cast<int64_t>(info.width) * info.height <= 4194304;
    // Returns when there is nothing to refuse: the picture is too large to decode here, or every
    // row came. A failed open and a failed row both fall through to the check of the refusal.
    if (!small || ReadEveryRow(reader, info, format, refusal)) return;
  }
  {
    // One line, ending in a line break.
    Require(!refusal.empty() && refusal.back() == '\n');
    Require(refusal.find('\n') == refusal.size() - 1);
  }
}

void FuzzPngPicture(const uint8_t* data, size_t size) {
  // Inputs without the signature get one, so that the bytes reach libpng.
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file;
  // The length is tested first, so memcmp does not read past a short input. An input that already
  // has the signature is passed on unchanged.
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) file.assign(kSignature, kSignature + 8);
  file.insert(file.end(), data, data + size);
  ByteSource source;
  OpenMemorySource(file.data(), file.size(), source);
  PictureReader reader;
  PictureInfo info;
  std::string refusal;
  if (OpenPictureReader(source, "fuzz.png", reader, info, refusal)) {
    // The bytes begin with the PNG signature by now, so the reader must have recognised them as
    // such, whatever follows.
    Require(reader.format == PictureFormat::kPng);
    Require(info.width > 0 && info.height > 0);
    for (int i = 0; i < 768; ++i) Require(info.source_palette[i] < 64);
    // Only pictures whose tiles could fit an image get their rows read, as
    // in a conversion, and each row in a buffer of its own size.
    if (static_cast<int64_t>(info.width) * info.height > 4194304) return;
    // Sized to this picture's row, not to the widest one as row_buffer is, so that a memory
    // checker notices a write past the row and its slack.
    std::vector<uint8_t> row(static_cast<size_t>(info.width) + kDecodeSlack);
    int32_t y = 0;
    while (y < info.height && ReadPictureRows(reader, row.data(), 1, refusal)) ++y;
    // Fewer rows than the height means that one was refused, and the check below then applies to
    // its text.
    if (y == info.height) return;
  }
  Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
}

void FuzzTileConversion(const uint8_t* data, size_t size) {
  if (size < 5) return;
  // The 12 is there to be refused: a conversion that succeeds is held to IsSupportedTileSize.
  const int32_t sizes[] = {8, 16, 32, 12};
  int32_t tile_size = sizes[data[0] % 4];
  // Four bytes, lowest first, widened before shifting so that the top one does not move into a
  // sign bit. Unless bit 7 of byte 0 is set, the offset is brought into -1000 to 598999: a raw
  // value of 1500 gives 500. Negative offsets and ones beyond an image must be refused.
  uint32_t raw_offset = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                        static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  // Mostly offsets near the images, sometimes anything.
  int32_t offset = (data[0] & 0x80) ? static_cast<int32_t>(raw_offset)
                                    : static_cast<int32_t>(raw_offset % 600000) - 1000;
  // 8 x 8 tiles sometimes into both halves of their codes.
  const bool both_halves = tile_size == 8 && (data[0] & 0x40) != 0;
  // The images keep what earlier inputs wrote, so the checks look only at the range that this
  // conversion reports as written.
  static auto roms = std::make_unique<RomImageSet>();
  ByteSource source;
  OpenMemorySource(data + 5, size - 5, source);
  // Goes in as the place to start and comes back as the place after the last tile. A copy is
  // passed so that offset is still there to compare with.
  int32_t next_offset = offset;
  std::string refusal;
  PictureInfo info;
  if (ConvertPictureFrom(source, "fuzz.pcx", tile_size, next_offset, *roms, info, refusal, both_halves)) {
    Require(IsSupportedTileSize(tile_size));
    Require(offset >= 0 && next_offset >= offset && next_offset <= static_cast<int32_t>(kRomImageSize));
    if (both_halves) {
      const size_t begin = static_cast<size_t>(offset), length = static_cast<size_t>(next_offset - offset);
      // Tiles put into both halves must be the same in the first and second image, and in the
      // third and fourth, over the range just written.
      Require(std::memcmp(roms->rom[0] + begin, roms->rom[1] + begin, length) == 0);
      Require(std::memcmp(roms->rom[2] + begin, roms->rom[3] + begin, length) == 0);
    }
  } else {
    // A refused conversion must leave the caller's offset alone, so that it can be tried again
    // from the same place.
    Require(next_offset == offset);
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
  }
}

// Bytes 0 to 3 are the offset of the tiles, lowest first, bytes 4 to 9 the header of the tile
// file, and the map file follows from byte 10.
void FuzzMapConversion(const uint8_t* data, size_t size) {
  if (size < 10) return;
  int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                        static_cast<uint32_t>(data[2]) << 16 |
                                        static_cast<uint32_t>(data[3]) << 24);
  static auto tile_numbers = std::make_unique<uint16_t[]>(kMaxMapCells);
  static auto tile_map = std::make_unique<uint8_t[]>(2 * kMaxMapCells);
  ByteSource map_source;
  OpenMemorySource(data + 10, size - 10, map_source);
  MapHeader map;
  std::string refusal;
  // The order matters: the header gives the cell count that the second call needs, and leaves the
  // source at the numbers.
  if (!ReadMapHeader(map_source, "fuzz.map", map, refusal) ||
      !ReadTileNumbers(map_source, "fuzz.map", map.cell_count, tile_numbers.get(), refusal)) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  Require(map.cell_count >= 0 && map.cell_count <= kMaxMapCells);
  Require(map.tile_file_name.size() <= 288);
  ByteSource tile_source;
  OpenMemorySource(data + 4, 6, tile_source);
  TileFileHeader tiles;
  if (!ReadTileFileHeader(tile_source, "fuzz.til", tiles, refusal)) return;
  int64_t bytes_per_tile = BytesPerTileOf(tiles.tile_width, tiles.tile_height);
  Require(bytes_per_tile > 0);
  int32_t tile_base = FirstCodeAt(offset, bytes_per_tile);
  MakeTileCodes(tile_numbers.get(), map.cell_count, tile_base, tile_map.get());
  for (size_t i = 0; i < static_cast<size_t>(map.cell_count); ++i) {
    // The codes are stored high byte first.
    uint16_t code = static_cast<uint16_t>(tile_map[2 * i] << 8 | tile_map[2 * i + 1]);
    // Compared modulo 65536, since the sum may wrap: number 0xFFFF with base 2 gives code 1, and 1
    // - 0xFFFF is 2 again in 16 bits.
    Require(static_cast<uint16_t>(code - tile_numbers[i]) == static_cast<uint16_t>(tile_base));
  }
}

void FuzzRomSplit(const uint8_t* data, size_t size) {
  // Longer inputs are cut to the largest image instead of being dropped, so their first part still
  // counts.
  if (size > kMaxProgramImageSize) size = kMaxProgramImageSize;
  static auto odd = std::make_unique<uint8_t[]>(kSplitBlockSize);
  static auto even = std::make_unique<uint8_t[]>(kSplitBlockSize);
  // The halves are kept between runs and would still hold the last image. The check of the bytes
  // past this one needs them cleared.
  std::memset(odd.get(), 0, kSplitBlockSize);
  std::memset(even.get(), 0, kSplitBlockSize);
  SplitOddEven(data, size, odd.get(), even.get());
  // Byte 4 goes to even[2] and byte 5 to odd[2].
  for (size_t i = 0; i < size; ++i) Require((i % 2 ? odd[i / 2] : even[i / 2]) == data[i]);
  // Past the image every byte stays zero.
  static const uint8_t zeros[kSplitBlockSize] = {};
  // With an odd size the even half has one byte more: 5 bytes give 3 even and 2 odd.
  size_t even_used = (size + 1) / 2, odd_used = size / 2;
  Require(std::memcmp(even.get() + even_used, zeros, kSplitBlockSize - even_used) == 0);
  Require(std::memcmp(odd.get() + odd_used, zeros, kSplitBlockSize - odd_used) == 0);
}

void FuzzTileMapView(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const int32_t sizes[] = {8, 16, 32};
  const int32_t tile_size = sizes[data[0] % 3];
  // A width of 1 to 512 tiles, from two bytes with the low one first.
  const int64_t map_width = 1 + (data[1] | data[2] << 8) % 512;
  const RomImageSet* roms = &FuzzRoms();
  ByteSource source;
  OpenMemorySource(data + 3, size - 3, source);
  // A single byte left over at the end counts for no code.
  const int64_t codes = static_cast<int64_t>((size - 3) / 2);
  // CheckTileCodes is called only for maps with whole rows, so anything else ends here without a
  // check.
  if (codes == 0 || codes % map_width != 0) return;
  std::string refusal;
  if (!CheckTileCodes(source, "fuzz.bin", codes, map_width, tile_size, refusal)) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  // Every row, in a buffer of exactly the row's size.
  std::vector<uint8_t> row_codes(static_cast<size_t>(2 * map_width));
  // Two pixels to a byte: 3 tiles of 8 pixels are 24 pixels, or 12 bytes.
  std::vector<uint8_t> packed(static_cast<size_t>(map_width * tile_size / 2));
  std::vector<uint32_t> band(kTileBandGroups);
  TileMapView view = {.roms = roms,
                      .tile_size = tile_size,
                      .map_width = map_width,
                      .source = &source,
                      .name = "fuzz.bin",
                      .codes = row_codes.data(),
                      .band = band.data()};
  const int64_t height = codes / map_width * tile_size;
  // One more row than codes / map_width * tile_size would ask for codes past the end of the
  // source.
  for (int64_t y = 0; y < height; ++y) Require(MakeMapRow(view, static_cast<uint32_t>(y), packed.data(), refusal));
}

namespace {

// Holds a map that was read to its size limits and one GID for each cell, then compares its plain
// tile numbers with ones worked out here.
void CheckTiledMap(bool read, const TiledMap& map, const std::string& refusal) {
  if (!read) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  Require(map.width >= 0 && map.height >= 0 && map.width * map.height <= kMaxMapCells);
  Require(static_cast<int64_t>(map.gids.size()) == map.width * map.height);
  static auto tile_numbers = std::make_unique<uint16_t[]>(kMaxMapCells);
  std::string numbers_refusal;
  // The numbers may be refused for a map that was read well, for which nothing more is asked here.
  if (TiledTileNumbers(map, "fuzz", tile_numbers.get(), numbers_refusal)) {
    for (size_t i = 0; i < map.gids.size(); ++i) {
      // The top four bits of a GID are flags and no part of the number.
      uint32_t gid = map.gids[i] & 0x0FFFFFFFu;
      // An empty cell and the first tile both become 0: GID 0 gives 0, GID 1 gives 0 and GID 5
      // gives 4.
      Require(tile_numbers[i] == (gid == 0 ? 0 : static_cast<uint16_t>(gid - 1)));
    }
  }
}

}  // namespace

namespace {

// The entries of what was read: refused in one line, or each cell's code
// and flips as its tile ID gives them, a palette and group in range.
void CheckTiledEntries(const TiledMap& map) {
  static auto entries = std::make_unique<ScrollEntry[]>(kMaxMapCells);
  constexpr int32_t kBase = 7;
  std::string refusal;
  // The 5 passed here comes back as the whole attribute of each empty cell, which the last check
  // of the loop relies on.
  if (!MakeTiledEntries(map, "fuzz", kBase, 5, entries.get(), refusal)) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  for (size_t i = 0; i < map.gids.size(); ++i) {
    const uint32_t flagged = map.gids[i], gid = flagged & 0x0FFFFFFFu;
    const ScrollEntry entry = entries[i];
    // Entries can flip in x and y but not along the diagonal, so a map with such a cell must not
    // get this far.
    Require((flagged & kFlippedDiagonally) == 0);
    // Numbers are moved up by kBase and wrap at 16 bits: GID 1 gives code 7 and GID 65530 gives
    // 65529 + 7 = 65536, so 0.
    Require(entry.code == static_cast<uint16_t>(gid == 0 ? kBase : gid - 1 + kBase));
    // Flags on an empty cell are dropped, so the flip bits must be clear there even when the map
    // sets them.
    Require(((entry.attribute & kAttributeFlipX) != 0) == (gid != 0 && (flagged & kFlippedHorizontally) != 0));
    Require(((entry.attribute & kAttributeFlipY) != 0) == (gid != 0 && (flagged & kFlippedVertically) != 0));
    Require((entry.attribute & 0xFE00u) == 0);
    if (gid == 0) Require(entry.attribute == 5);
  }
}

// A small map whose only tileset is the one read, placed at first_gid, and
// whose cells are an empty cell, a few tiles and every tile that has
// properties, flipped each way.
TiledMap MapOfTileset(const TiledTileset& tileset, int64_t first_gid) {
  TiledMap map;
  map.tile_width = tileset.tile_width;
  map.tile_height = tileset.tile_height;
  map.tilesets.push_back(tileset);
  // Replaces the first GID that came with the tileset, so that one set of tiles can be tried at
  // different places.
  map.tilesets[0].first_gid = first_gid;
  auto gid_of = [first_gid](uint64_t id) {
    return static_cast<uint32_t>((static_cast<uint64_t>(first_gid) + id) & 0x0FFFFFFFu);
  };
  // One empty cell and the first three tiles, which need not have properties of their own.
  map.gids = {0u, gid_of(0), gid_of(1), gid_of(2)};
  for (const TiledTileProperties& tile : tileset.tiles) {
    if (tile.id < 0 || tile.id >= 0x0FFF0000) continue;  // a GID in 28 bits both at 1 and at 70000
    for (uint32_t flips : {0u, kFlippedHorizontally, kFlippedVertically, kFlippedHorizontally | kFlippedVertically}) {
      map.gids.push_back(gid_of(static_cast<uint64_t>(tile.id)) | flips);
    }
  }
  // A single row, as wide as there are cells, so the order of gids is the order of the entries
  // compared later.
  map.width = static_cast<int64_t>(map.gids.size());
  map.height = 1;
  return map;
}

// A tileset file read: refused in one line, or its tiles give the same
// attributes whether their GIDs are small (looked up in a table) or past
// 65536 (looked up one by one).
void CheckTilesetFile(bool read, const TiledTileset& tileset, const std::string& refusal) {
  if (!read) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  const TiledMap low = MapOfTileset(tileset, 1), high = MapOfTileset(tileset, 70000);
  CheckTiledEntries(low);
  CheckTiledEntries(high);
  static auto low_entries = std::make_unique<ScrollEntry[]>(kMaxMapCells);
  static auto high_entries = std::make_unique<ScrollEntry[]>(kMaxMapCells);
  std::string low_refusal, high_refusal;
  const bool low_made = MakeTiledEntries(low, "fuzz", 0, 5, low_entries.get(), low_refusal);
  const bool high_made = MakeTiledEntries(high, "fuzz", 0, 5, high_entries.get(), high_refusal);
  // Where the tileset is placed must not decide whether it is accepted, so both maps are made or
  // both are refused.
  Require(low_made == high_made);
  for (size_t i = 0; low_made && i < low.gids.size(); ++i) {
    // Only attributes are compared, since codes follow the GID: tile 2 gets code 2 in the low map,
    // but 70001 modulo 65536 = 4465 in the high one.
    Require(low_entries[i].attribute == high_entries[i].attribute);
  }
}

using TilesetReader = bool (*)(const uint8_t*, size_t, const char*, TiledTileset&, std::string&);

void FuzzTilesetFile(const uint8_t* data, size_t size, TilesetReader reader) {
  TiledTileset tileset;
  // A tileset file does not say where a map places it, so the first GID is set before reading.
  tileset.first_gid = 1;
  std::string refusal;
  bool read = reader(data, size, "fuzz", tileset, refusal);
  CheckTilesetFile(read, tileset, refusal);
}

}  // namespace

void FuzzTmxMap(const uint8_t* data, size_t size) {
  TiledMap map;
  std::string refusal;
  bool read = ReadTmxMap(data, size, "fuzz.tmx", map, refusal);
  CheckTiledMap(read, map, refusal);
  // A refused map may be half filled, so its entries are made only after a successful read.
  if (read) CheckTiledEntries(map);
}

void FuzzJsonMap(const uint8_t* data, size_t size) {
  TiledMap map;
  std::string refusal;
  bool read = ReadJsonMap(data, size, "fuzz.json", map, refusal);
  CheckTiledMap(read, map, refusal);
  if (read) CheckTiledEntries(map);
}

void FuzzTsxTileset(const uint8_t* data, size_t size) { FuzzTilesetFile(data, size, ReadTsxTileset); }

void FuzzJsonTileset(const uint8_t* data, size_t size) { FuzzTilesetFile(data, size, ReadJsonTileset); }

namespace {

// The cut of the picture in data, and what every cut must be: entries
// within the codes and palettes written; with --fit, at most K palettes and
// every pixel drawn.
void CutAndCheckScene(const uint8_t* data, size_t size, const SceneSettings& settings, int32_t first_code,
                      RomImageSet& roms) {
  // One workspace for every run, as a build tool cutting many scenes would.
  static WorkspacePointer<SceneWorkspace> workspace = MakeWorkspace<SceneWorkspace>();
  // The bytes that one code takes in each image, used below to tie next_offset to the number of
  // codes.
  const int32_t stride = TileStride(settings.tile_size);
  ByteSource source;
  OpenMemorySource(data, size, source);
  SceneResult result;
  std::string refusal;
  if (!CutScene(source, "fuzz.png", settings, roms, *workspace, result, refusal)) {
    Require(!refusal.empty() && refusal.back() == '\n');
    Require(refusal.find('\n') == refusal.size() - 1);
    return;
  }
  if (settings.fit.palettes > 0) Require(result.palettes <= settings.fit.palettes);
  // A redrawn picture is kept exactly when the cut fitted the colours, and
  // RequireTilesRedrawPicture takes shown as the expected view on the strength of that.
  Require(result.fitted == !result.shown.empty());
  Require(!result.fitted || result.shown.size() == static_cast<size_t>(result.columns) *
                                                       static_cast<size_t>(result.rows) *
                                                       static_cast<size_t>(settings.tile_size * settings.tile_size));
  Require(result.next_offset <= static_cast<int32_t>(kRomImageSize));
  // The codes must fill the image without gaps: three codes from the start end at three strides.
  Require(result.next_offset == settings.offset + static_cast<int32_t>(result.codes) * stride);
  // Palettes are numbered from palette_base, so only those from there to the end can be used.
  Require(result.palettes >= 1 && result.palettes <= kMaxPalettes - settings.colours.palette_base);
  // Each palette is 16 words of two bytes.
  Require(result.palette_file.size() == 32 * static_cast<size_t>(result.palettes));
  const uint64_t columns = static_cast<uint64_t>(result.columns), rows = static_cast<uint64_t>(result.rows);
  const PageGrid grid = PagesFor(columns, rows);
  // Whole pages count their padding cells too, while plain entries are as many as the picture's
  // cells.
  const uint64_t map_bytes =
      settings.format == MapFormat::kPages ? grid.across * grid.down * kPageBytes : columns * rows * kEntryBytes;
  Require(result.map_file.size() == map_bytes);
  for (size_t at = 0; at < result.map_file.size(); at += kEntryBytes) {
    const ScrollEntry entry = LoadEntry(result.map_file.data() + at);
    // This goes over padding cells as well, so they also need a code that this cut wrote.
    Require(entry.code >= first_code && entry.code < first_code + static_cast<int32_t>(result.codes));
    const uint32_t palette = entry.attribute & kAttributePalette;
    Require(palette >= settings.colours.palette_base && palette < settings.colours.palette_base + result.palettes);
    // Nothing but palette and flips may be set, so a priority group or stray bit counts as a
    // failure.
    Require((entry.attribute & ~(kAttributePalette | kAttributeFlipX | kAttributeFlipY)) == 0);
  }
  // Comes last because it indexes the map, the tiles and the palettes without bounds checks,
  // relying on the sizes and ranges required above.
  RequireTilesRedrawPicture(data, size, settings, roms, result);
}

}  // namespace

void FuzzSceneCut(const uint8_t* data, size_t size) {
  if (size < 7) return;
  // Tiles from earlier cuts stay in the images, which is why entries are held to the codes of the
  // present cut.
  static RomImageSet roms;
  SceneSettings settings;
  // Two bits choose the size, so the fourth place repeats 16 instead of being out of range.
  const int32_t sizes[4] = {8, 16, 32, 16};
  settings.tile_size = sizes[data[0] & 3];
  settings.format = (data[0] & 4) != 0 ? MapFormat::kEntries : MapFormat::kPages;
  settings.colours.allow_flips = (data[0] & 8) == 0;
  settings.colours.palette_rows = (data[0] & 16) != 0;
  // Palette rows have index 15 as their see-through pixel, so no key colour is set along with
  // them.
  settings.colours.has_transparent_colour = (data[0] & 32) != 0 && !settings.colours.palette_rows;
  settings.colours.transparent_colour = static_cast<uint32_t>(data[4] << 16 | data[5] << 8 | data[6]);
  settings.colours.palette_base = data[1] % 32u;
  const int32_t stride = TileStride(settings.tile_size);
  // The + 1 lets the first code also be the one just past the last, where no tile fits, so that a
  // full image is tried too.
  const int32_t first_code = (data[2] | data[3] << 8) % (static_cast<int32_t>(kRomImageSize) / stride + 1);
  settings.offset = first_code * stride;
  CutAndCheckScene(data + 7, size - 7, settings, first_code, roms);
}

void FuzzSceneFit(const uint8_t* data, size_t size) {
  if (size < 7) return;
  static RomImageSet roms;
  SceneSettings settings;
  const int32_t sizes[4] = {8, 16, 32, 16};
  // Two bits choose among three kinds, so kNone is there twice.
  const FitDither dithers[4] = {FitDither::kNone, FitDither::kOrdered, FitDither::kDiffusion, FitDither::kNone};
  settings.tile_size = sizes[data[0] & 3];
  settings.format = (data[0] & 4) != 0 ? MapFormat::kEntries : MapFormat::kPages;
  settings.colours.allow_flips = (data[0] & 8) == 0;
  settings.fit.dither = dithers[data[0] >> 4 & 3];
  settings.colours.has_transparent_colour = (data[0] & 64) != 0;
  settings.colours.transparent_colour = static_cast<uint32_t>(data[4] << 16 | data[5] << 8 | data[6]);
  settings.colours.palette_base = data[1] % 32u;
  // K runs from 1 to the number of palettes left from palette_base on, so the request itself can
  // always be met.
  settings.fit.palettes = 1 + data[2] % (kMaxPalettes - settings.colours.palette_base);
  const int32_t stride = TileStride(settings.tile_size);
  // One byte gives the start, so it lies within the first 256 codes, leaving most cuts room to
  // succeed.
  const int32_t first_code = data[3] % (static_cast<int32_t>(kRomImageSize) / stride + 1);
  settings.offset = first_code * stride;
  CutAndCheckScene(data + 7, size - 7, settings, first_code, roms);
} 

void FuzzSoundReader(const uint8_t* data, size_t size) {
  if (size < 1) return;
  BankSettings settings;
  // Bit 0 picks the lower chip rate along with its name, bit 1 trimming, bit 2 normalizing and bit
  // 3 the fast encoder. The sound file starts at byte 1.
  if (data[0] & 1) {
    settings.chip_rate = kRatePin7Low;
    settings.rate_name = 6060;
  }
  settings.trim = (data[0] & 2) != 0;
  settings.normalize = (data[0] & 4) != 0;
  ByteSource source;
  OpenMemorySource(data + 1, size - 1, source);
  BankWork work;
  std::string refusal;
  // Shaping runs only on a sound that was read. Either step may refuse, and both leave their
  // reason in the same text.
  const bool read = ReadSound(source, "fuzz.wav", settings.chip_rate, settings.trim, work.sound, refusal) &&
                    ShapeSound(work.sound, "fuzz.wav", settings, work.target, refusal);
  if (!read) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  Require(work.target.size() >= kShortestSound);
  for (float sample : work.target) Require(sample >= kSignalLeast && sample <= kSignalMost);
  // The encoder on what was read, kept short so that each input runs fast:
  // --fast's search on up to 4096 samples, the default's on up to 512.
  const bool fast = (data[0] & 8) != 0;
  // The default encoder's search is the slower one, so it gets fewer samples.
  const size_t most = fast ? 4096 : 512;
  if (work.target.size() > most) work.target.resize(most);
  std::vector<uint8_t> bank(kBankSize);
  PhraseReport report;
  // Places the sound as phrase 1, right behind the phrase table of an otherwise empty bank.
  PlacePhrase(work.target, 1, kPhraseTableSize, bank.data(), work, report, fast ? kFastEncoder : kBestEncoder);
  // ADPCM packs two 4-bit samples to a byte and an odd last one takes a byte of its own: 511 and
  // 512 samples both make 256 bytes.
  Require(report.bytes == (work.target.size() + 1) / 2);
  uint32_t start = 0, end = 0;
  ReadPhraseEntry(bank.data(), 1, start, end);
  // The entry's end is the address of the last byte, not the one after it, hence the - 1.
  Require(start == kPhraseTableSize && end == kPhraseTableSize + report.bytes - 1);
}

void FuzzSpriteCut(const uint8_t* data, size_t size) {
  if (size < 11) return;
  static RomImageSet roms;
  // One workspace for every run, as a build tool cutting many sheets would.
  static SpriteWorkspacePointer workspace = MakeSpriteWorkspace();
  SpriteSettings settings;
  settings.layout = (data[0] & 1) != 0 ? SpriteLayout::kTiles : SpriteLayout::kBlocks;
  settings.colours.allow_flips = (data[0] & 2) == 0;
  settings.colours.palette_rows = (data[0] & 4) != 0;
  settings.colours.has_transparent_colour = (data[0] & 8) != 0 && !settings.colours.palette_rows;
  settings.colours.transparent_colour = static_cast<uint32_t>(data[8] << 16 | data[9] << 8 | data[10]);
  settings.colours.palette_base = data[1] % 32u;
  // Frames of 1 to 64 pixels each way. With the bit clear, the settings keep their default frame
  // size.
  if ((data[0] & 16) != 0) settings.frame_width = data[4] % 64 + 1, settings.frame_height = data[5] % 64 + 1;
  const int32_t first_code = (data[2] | data[3] << 8) % (kSpriteCodes + 1);
  // A sprite code takes 32 bytes in each image, the same measure as in the last check of this
  // function.
  settings.offset = first_code * 32;
  // Signed bytes, so the origin may lie up to 128 pixels before the frame's corner or 127 after
  // it.
  settings.origin_x = static_cast<int8_t>(data[6]), settings.origin_y = static_cast<int8_t>(data[7]);
  // --fit K and --dither, which take the sheet's colours into K palettes.
  if ((data[0] & 32) != 0 && !settings.colours.palette_rows) {
    // Uses bytes 8 and 9 a second time, so with a key colour set too, the fit's settings are tied
    // to that colour.
    settings.fit.palettes = 1 + data[8] % (kMaxPalettes - settings.colours.palette_base);
    settings.fit.dither = static_cast<FitDither>(data[9] % 3);
  }
  ByteSource source;
  OpenMemorySource(data + 11, size - 11, source);
  SpriteResult result;
  std::string refusal;
  if (!CutSprites(source, "fuzz.png", settings, roms, *workspace, result, refusal)) {
    Require(!refusal.empty() && refusal.back() == '\n');
    Require(refusal.find('\n') == refusal.size() - 1);
    return;
  }
  Require(result.next_offset >= settings.offset && result.next_offset <= static_cast<int32_t>(kRomImageSize));
  Require(result.palettes >= 1 && result.palettes <= kMaxPalettes - settings.colours.palette_base);
  Require(result.palette_file.size() == 32 * static_cast<size_t>(result.palettes));
  if (result.fitted) {
    // Redrawn only with --fit, in at most K palettes, every frame's blocks drawn.
    Require(settings.fit.palettes > 0 && result.palettes <= settings.fit.palettes);
    Require(result.shown_frames.size() == result.frames);
    for (const FittedFrame& place : result.shown_frames) {
      // Frames are whole 16-pixel blocks, and the pixels from their start must lie within shown.
      Require(place.width % 16 == 0 && place.height % 16 == 0 &&
              place.pixels + static_cast<size_t>(place.width) * static_cast<size_t>(place.height) <= result.shown.size());
    }
  }
  const std::vector<uint8_t>& file = result.frames_file;
  // Reads a word of the frames file, high byte first.
  auto word = [&](size_t at) { return static_cast<uint32_t>(file[at] << 8 | file[at + 1]); };
  Require(file.size() >= 2);
  const size_t frames = word(0);
  // The file is one word for the count, 6 bytes a frame and 8 bytes an entry: 2 frames with 5
  // entries make 2 + 12 + 40 = 54 bytes.
  Require(frames == result.frames && file.size() == 2 + 6 * frames + 8 * static_cast<size_t>(result.entries));
  uint32_t next_entry = 0;
  for (size_t f = 0; f < frames; ++f) {
    // Each frame's first entry must be where the last frame's ended, so the entries are shared out
    // without gaps or overlaps. The check after the loop makes sure that none is left over.
    Require(word(2 + 6 * f) == next_entry);
    const uint32_t count = word(4 + 6 * f);
    Require(count <= kMaxFrameEntries && count <= result.most_entries && word(6 + 6 * f) >= 1);
    next_entry += count;
  }
  Require(next_entry == result.entries);
  for (size_t e = 0; e < result.entries; ++e) {
    const size_t at = 2 + 6 * frames + 8 * e;
    const uint32_t code = word(at + 4), attribute = word(at + 6);
    // Two nibbles hold the size less one: attribute 0x1203 is 3 blocks across, 2 down, in palette
    // 3.
    const uint32_t across = (attribute >> 8 & 15) + 1, down = (attribute >> 12 & 15) + 1;
    // Both nibbles at 15 would make the high byte 0xFF, which no entry may have, and bit 7 must
    // stay clear.
    Require(!(across == 16 && down == 16) && (attribute & 0x80) == 0);
    const uint32_t palette = attribute & 0x1F;
    Require(palette >= settings.colours.palette_base && palette < settings.colours.palette_base + result.palettes);
    Require(code >= static_cast<uint32_t>(first_code));
    // The end of the row of 16 codes that holds the sprite's lowest blocks: code 0x123 with 2 down
    // gives 0x120 + 0x10 + 15 = 0x13F.
    const uint32_t last = (code & ~0xFu) + 0x10u * (down - 1) + 15;
    Require(last < static_cast<uint32_t>(kSpriteCodes) + 16);
    for (uint32_t cx = 0; cx < across; ++cx) {
      // Codes go across within a row of 16 and wrap round in it, and each block further down adds
      // 16. Code 0x12E, 3 across and 2 down, ends in blocks 0x13E, 0x13F and 0x130. The bottom row
      // has the highest code of each column, so checking it covers the rows above.
      const uint32_t block = (code & ~0xFu) + ((code + cx) & 0xFu) + 0x10u * (down - 1);
      Require(block < static_cast<uint32_t>(kSpriteCodes) && (block + 1) * 32 <= static_cast<uint32_t>(result.next_offset));
    }
  }
}

void FuzzAsepriteSheet(const uint8_t* data, size_t size) {
  AsepriteSheet sheet;
  std::string refusal;
  if (!ReadAsepriteSheet(data, size, "fuzz.json", 3, 4, sheet, refusal)) {
    Require(!refusal.empty() && refusal.back() == '\n');
    Require(refusal.find('\n') == refusal.size() - 1);
    return;
  }
  for (const SpriteFrame& frame : sheet.frames) Require(frame.width >= 0 && frame.height >= 0 && frame.duration >= 1);
  // A tag's range includes its last frame, so to must be below the number of frames. A sheet
  // without frames can thus have no tags.
  for (const SpriteTag& tag : sheet.tags) Require(tag.from <= tag.to && tag.to < sheet.frames.size());
}

void FuzzVgmReader(const uint8_t* data, size_t size) {
  std::vector<uint8_t> unpacked;
  std::string refusal;
  // These two bytes mark gzip data. Anything else is read as plain VGM.
  if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
    if (!UnpackGzip(data, size, "fuzz.vgz", unpacked, refusal)) {
      Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
      return;
    }
    // From here on data points into unpacked, which is declared outside the block so that it lasts
    // through the reading.
    data = unpacked.data();
    size = unpacked.size();
  }
  VgmSong song;
  if (!ReadVgm(data, size, "fuzz.vgm", song, refusal)) {
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  uint64_t time = 0;
  for (const VgmWrite& write : song.writes) {
    // Writes must be in order of time. Afterwards time holds the last one's sample, or 0 without
    // writes, for the check against the song's end.
    Require(write.sample >= time);
    time = write.sample;
  }
  Require(time <= song.end_sample && song.oki_rom.size() == kOkiRomSize);
  // A loop may start after the last write, so loop_write can equal the count, but it must have
  // some length in time.
  Require(!song.loops || (song.loop_write <= song.writes.size() && song.loop_sample < song.end_sample));
  // The stream of what was read, kept short so that each input runs fast.
  if (song.end_sample > 44100u * 60 || song.writes.size() > 20000) return;
  uint8_t phrase_map[128];
  // Each phrase keeps its own number.
  for (int i = 0; i < 128; ++i) phrase_map[i] = static_cast<uint8_t>(i);
  std::vector<SongSteps> steps(1);
  MakeSongSteps(song, phrase_map, steps[0]);
  Require(!steps[0].steps.empty() && steps[0].steps.back().kind == StepKind::kEnd);
  // The waits are chosen from the finished steps, and the tokens are then coded with that table,
  // so these calls must keep their order.
  const std::vector<uint32_t> waits = ChooseWaitTable(steps);
  std::vector<std::vector<Token>> tokens(1);
  CodeSteps(steps[0], waits, tokens[0]);
  std::vector<uint8_t> rom;
  std::vector<PlacedSong> placed;
  CompressSongs(tokens, steps, 0x1000, rom, placed);
  size_t plain = 0;
  // The size of the song with nothing shared. Compression may not make it longer, and the only
  // song must account for every byte of rom.
  for (const Token& token : tokens[0]) plain += token.size;
  Require(rom.size() <= plain && placed[0].bytes == rom.size());
}

void FuzzManifest(const uint8_t* data, size_t size) {
  Manifest manifest;
  std::string refusal;
  if (!ReadManifest(reinterpret_cast<const char*>(data), size, "fuzz.toml", manifest, refusal)) {
    // Looking from position 0 only, rfind tests that the text starts with the file's name.
    Require(refusal.rfind("fuzz.toml:", 0) == 0);
    Require(!refusal.empty() && refusal.find('\n') == refusal.size() - 1);
    return;
  }
  // An accepted manifest must name a board, and each scene, sprite and sound must have what
  // building it needs: a name, a source picture or sheet, or a gain above zero.
  Require(manifest.board != nullptr);
  for (const ManifestScene& scene : manifest.scenes) Require(!scene.name.empty() && !scene.picture.empty());
  for (const ManifestSprite& sprite : manifest.sprites) Require(!sprite.name.empty() && !sprite.sheet.empty());
  for (const ManifestSound& sound : manifest.sounds) Require(!sound.name.empty() && sound.gain > 0);
}
