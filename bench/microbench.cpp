// Throughput of the hot parts of the tools, on data in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/bench_data.h"
#include "tile_viewer/layer_view.h"
#include "common/file_input.h"
#include "map_converter/zorvant_map_reader.h"
#include "picture/picture_reader.h"
#include "rom_splitter/program_splitter.h"
#include "board/tile_encoder.h"
#include "tile_viewer/tile_views.h"

namespace {

// Rows decoded a band of 16 at a time, as a conversion does.
uint8_t band[2048 * 16 + kDecodeSlack];

// One set is built on the heap at the first call and shared by the encoding and drawing
// benchmarks. What one leaves in it the next finds, so the drawing benchmarks fill it with noise
// again before their timed loops.
RomImageSet& SharedRoms() {
  static auto roms = std::make_unique<RomImageSet>();
  return *roms;
}

// Decoding throughput counts the pixels the picture holds.
void DecodePcx(benchmark::State& state, int bits_per_pixel, int planes, PixelMix mix) {
  // The band holds 16 rows of 2048 pixels, so a wider picture here needs a larger band too.
  const int width = 2048, height = 2048;
  std::vector<uint8_t> file = MakeBenchPcx(width, height, bits_per_pixel, planes, mix);
  std::string refusal;
  for (auto _ : state) {
    // ReadPictureRows takes no row number: the reader keeps the place. Each iteration therefore
    // opens the picture afresh to start at row 0, and the time includes the opening.
    ByteSource source;
    OpenMemorySource(file.data(), file.size(), source);
    PictureReader reader;
    PictureInfo info;
    if (!OpenPictureReader(source, "bench.pcx", reader, info, refusal)) state.SkipWithError(refusal.c_str());
    // 2048 rows make 128 bands, each decoded over the one before.
    for (int y = 0; y < height; y += 16) {
      if (!ReadPictureRows(reader, band, 16, refusal)) state.SkipWithError(refusal.c_str());
    }
    benchmark::DoNotOptimize(band[0]);
  }
  // One byte a pixel, 4,194,304 an iteration whatever the depth, so the 16 and 256 colour cases
  // compare directly; file_MB gives the encoded size beside it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
// The numbers are bits per pixel, then planes: 8 x 1 gives 256 colours, while 1 x 4 and 4 x 1 both
// give 16, spread over four planes or packed two pixels a byte.
BENCHMARK_CAPTURE(DecodePcx, indexed256_literals, 8, 1, PixelMix::kLiteralHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePcx, indexed256_runs, 8, 1, PixelMix::kRunHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePcx, planar16_literals, 1, 4, PixelMix::kLiteralHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePcx, planar16_runs, 1, 4, PixelMix::kRunHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePcx, packed16_literals, 4, 1, PixelMix::kLiteralHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePcx, packed16_runs, 4, 1, PixelMix::kRunHeavy)->Unit(benchmark::kMillisecond);

// Encoding throughput counts pixels; each size fills a whole image.
void EncodeTilesOfSize(benchmark::State& state) {
  const int32_t tile_size = static_cast<int32_t>(state.range(0));
  // Tiles of 8 get half the width: 1024 x 2048 pixels make 32768 of them, against 16384 tiles of
  // 16 or 4096 of 32 in the full square.
  const size_t width = tile_size == 8 ? 1024 : 2048, height = 2048;
  std::vector<uint8_t> pixels = MakeBenchBytes(width * height, 5);
  RomImageSet& roms = SharedRoms();
  for (auto _ : state) {
    // Each row of tiles starts where the previous call ended, so the position is carried through
    // the loop; starting again at 0 makes every iteration write the same place.
    size_t position = 0;
    for (size_t y = 0; y < height; y += static_cast<size_t>(tile_size)) {
      position = EncodeTileRow(pixels.data() + y * width, width, tile_size, position, roms);
    }
    // The position alone doesn't show that the images were written; the clobber makes the compiler
    // treat those writes as seen.
    benchmark::DoNotOptimize(position);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width * height));
}
BENCHMARK(EncodeTilesOfSize)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void ConvertMap(benchmark::State& state) {
  std::vector<uint8_t> map = MakeBenchMap(1024, 1024, "t.til");
  // The library may call this function several times to settle the iteration count; static buffers
  // are allocated once for all those calls. The tile map takes two bytes a cell.
  static auto tile_numbers = std::make_unique<uint16_t[]>(kMaxMapCells);
  static auto tile_map = std::make_unique<uint8_t[]>(2 * kMaxMapCells);
  std::string refusal;
  for (auto _ : state) {
    ByteSource source;
    OpenMemorySource(map.data(), map.size(), source);
    MapHeader header;
    // The header comes first because its cell_count says how many numbers to read and convert. If
    // it is refused, the || skips the second read.
    if (!ReadMapHeader(source, "bench.map", header, refusal) ||
        !ReadTileNumbers(source, "bench.map", header.cell_count, tile_numbers.get(), refusal)) {
      state.SkipWithError(refusal.c_str());
    }
    MakeTileCodes(tile_numbers.get(), header.cell_count, 3, tile_map.get());
    benchmark::ClobberMemory();
  }
  // Items are the 1,048,576 cells; bytes are the whole map file, its header included.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(map.size()));
}
BENCHMARK(ConvertMap)->Unit(benchmark::kMillisecond);

void SplitProgram(benchmark::State& state) {
  // The image and both outputs are allocated ahead of the loop, so only the split is timed.
  std::vector<uint8_t> image = MakeBenchBytes(kMaxProgramImageSize, 9);
  std::vector<uint8_t> odd(kSplitBlockSize), even(kSplitBlockSize);
  for (auto _ : state) {
    SplitOddEven(image.data(), image.size(), odd.data(), even.data());
    benchmark::ClobberMemory();
  }
  // Counts the bytes read from the image, not the two outputs on top.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(SplitProgram)->Unit(benchmark::kMicrosecond);

// TileView's drawing: the rows of a 4096 x 4096 map of tiles at random in
// images of noise, as packed pixels (map) or RGBA with flips and 16 palettes
// (entries); throughput counts pixels.
constexpr uint32_t kDrawnSide = 4096;

// The random bytes are turned into entries in place: each entry's code and attribute are worked
// out from its four bytes before StoreEntry writes over them.
std::vector<uint8_t> RandomEntries(size_t cells, int32_t tile_size, bool with_attributes) {
  std::vector<uint8_t> bytes = MakeBenchBytes(4 * cells, 13);
  // The number of tiles of this size that one image holds. The remainder by it keeps each code
  // inside the image; bytes 0x12 0x34 give 4660 before the remainder, and two bytes never exceed
  // the 16 bits of a code.
  const uint32_t codes = static_cast<uint32_t>(kRomImageSize) / static_cast<uint32_t>(TileStride(tile_size));
  for (size_t i = 0; i < cells; ++i) {
    const uint32_t code = (static_cast<uint32_t>(bytes[4 * i]) << 8 | bytes[4 * i + 1]) % codes;
    // The low four bits choose among 16 palettes and the two bits of 0x60 are the flips: bytes
    // 0xFF and 0xA7 at offsets 2 and 3 give 0x67.
    const uint32_t attribute = with_attributes ? (bytes[4 * i + 3] & 0x0Fu) | (bytes[4 * i + 2] & 0x60u) : 0;
    StoreEntry(bytes.data() + 4 * i, {static_cast<uint16_t>(code), static_cast<uint16_t>(attribute)});
  }
  return bytes;
}

// Each image gets its own noise, from 40 to 43, so the four don't repeat one another.
void FillRomsWithNoise(RomImageSet& roms) {
  for (uint32_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> noise = MakeBenchBytes(kRomImageSize, 40 + i);
    std::memcpy(roms.rom[i], noise.data(), kRomImageSize);
  }
}

void DrawMapRows(benchmark::State& state) {
  const int32_t tile_size = static_cast<int32_t>(state.range(0));
  // 512, 256 or 128 cells a side for tiles of 8, 16 or 32, so the drawn picture keeps its size.
  const int64_t across = kDrawnSide / static_cast<uint32_t>(tile_size);
  std::vector<uint8_t> entries = RandomEntries(static_cast<size_t>(across * across), tile_size, false);
  std::vector<uint8_t> map(entries.size() / 2);  // the code of each entry
  // Entry 3, at byte 12, gives its first two bytes to bytes 6 and 7 of the map; the attribute half
  // is dropped.
  for (size_t i = 0; i < map.size() / 2; ++i) std::memcpy(map.data() + 2 * i, entries.data() + 4 * i, 2);
  RomImageSet& roms = SharedRoms();
  FillRomsWithNoise(roms);
  // Room for one row of cells at two bytes each; the drawn row below packs two pixels a byte.
  std::vector<uint8_t> codes(static_cast<size_t>(2 * across));
  static uint8_t row[kDrawnSide / 2];
  std::vector<uint32_t> band_room(kTileBandGroups);
  std::string refusal;
  for (auto _ : state) {
    ByteSource source;
    OpenMemorySource(map.data(), map.size(), source);
    // The view holds pointers to the source and the buffers, which must outlive it. It is made
    // anew each iteration, so no state of the last drawing carries over. Designated initializers
    // must keep the order of the fields' declaration.
    TileMapView view = {.roms = &roms,
                        .tile_size = tile_size,
                        .map_width = across,
                        .source = &source,
                        .name = "bench.bin",
                        .codes = codes.data(),
                        .band = band_room.data()};
    for (uint32_t y = 0; y < kDrawnSide; ++y) {
      if (!MakeMapRow(view, y, row, refusal)) state.SkipWithError(refusal.c_str());
      benchmark::DoNotOptimize(row[0]);
    }
  }
  // The 64-bit iteration count comes first and keeps the product in 64 bits: at 2^24 pixels a
  // drawing, 256 iterations already reach 2^32.
  state.SetItemsProcessed(state.iterations() * kDrawnSide * kDrawnSide);
}
BENCHMARK(DrawMapRows)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// Works as DrawMapRows does, but the map keeps its four-byte entries whole, attributes included,
// and each row comes out as RGBA, four bytes a pixel.
void DrawLayerRows(benchmark::State& state) {
  const int32_t tile_size = static_cast<int32_t>(state.range(0));
  const uint64_t across = kDrawnSide / static_cast<uint32_t>(tile_size);
  std::vector<uint8_t> map = RandomEntries(static_cast<size_t>(across * across), tile_size, true);
  RomImageSet& roms = SharedRoms();
  FillRomsWithNoise(roms);
  static LayerPalettes palettes;
  // The temporary vector lives until the end of this statement, so its pointer is good only during
  // the call.
  SetLayerPalettes(MakeBenchBytes(16 * kLayerPaletteBytes, 29).data(), 16, 0, palettes);
  std::vector<uint8_t> row_entries(kEntryBytes * across);
  static uint8_t row[4 * kDrawnSide];
  std::vector<uint32_t> band_room(kTileBandGroups);
  std::vector<uint8_t> packed_row(kDrawnSide / 2);
  std::string refusal;
  for (auto _ : state) {
    ByteSource source;
    OpenMemorySource(map.data(), map.size(), source);
    // The map is in plain entries, so the strip fields are left empty: no buffer, no room and -1
    // as the loaded strip.
    LayerView view = {.roms = &roms,
                      .tile_size = tile_size,
                      .form = MapFormat::kEntries,
                      .size = {across, across},
                      .pages_across = 0,
                      .source = &source,
                      .map_name = "bench.scr",
                      .palettes_name = "bench.pal",
                      .palettes = &palettes,
                      .row_entries = row_entries.data(),
                      .strips = nullptr,
                      .strip_room = 0,
                      .loaded_strip = -1,
                      .band = band_room.data(),
                      .packed_row = packed_row.data()};
    for (uint32_t y = 0; y < kDrawnSide; ++y) {
      if (!MakeLayerRow(view, y, row, refusal)) state.SkipWithError(refusal.c_str());
      benchmark::DoNotOptimize(row[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kDrawnSide * kDrawnSide);
}
BENCHMARK(DrawLayerRows)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks registered above and takes the library's options, such
// as --benchmark_filter.
BENCHMARK_MAIN();
