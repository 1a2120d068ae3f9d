/*
 * Turns a finished set into one HTML string: MakeReport appends section after section, and the
 * helpers above it make the pictures, sounds and animations it embeds as base64 data addresses.
 * Layers, sheets and sounds are drawn or decoded from the built graphics images and the sound
 * bank, so the page shows what the set holds and not what the source files looked like. A
 * successful BuildRomSet must therefore come first. A helper that fails returns false and ends the
 * page; a picture that is empty or too large still counts as success, with an empty PNG, and its
 * figure goes without an image.
 */
#include "rom_set/report.h"

#include <png.h>

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "board/frames_file.h"
#include "board/palette_word.h"
#include "common/console.h"
#include "common/file_input.h"
#include "sample_bank/oki_adpcm.h"
#include "sample_bank/phrase_table.h"
#include "sample_bank/preview.h"
#include "tile_viewer/frame_view.h"
#include "tile_viewer/layer_view.h"

namespace {

// The most pixels a picture of the page holds (a scene of 8192 x 4096).
constexpr uint64_t kMostReportPixels = 33554432;

// Three bytes become 24 bits and then four digits of 6 bits. A tail of one or two bytes is filled
// up with zero bits, and '=' takes the place of a digit that would hold nothing but filling: the
// single byte 0x4D gives digits 19 and 16 and two signs, TQ==. No bytes give an empty text.
std::string Base64(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // (size + 2) / 3 rounds up to whole groups of three: 4 bytes take 2 groups, so 8 digits.
  text.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t a = bytes[i], b = i + 1 < size ? bytes[i + 1] : 0, c = i + 2 < size ? bytes[i + 2] : 0;
    const uint32_t triple = a << 16 | b << 8 | c;
    text += kDigits[triple >> 18 & 63];
    text += kDigits[triple >> 12 & 63];
    text += i + 1 < size ? kDigits[triple >> 6 & 63] : '=';
    text += i + 2 < size ? kDigits[triple & 63] : '=';
  }
  return text;
}

// Covers running text and attribute values in double quotes, the two places where the page puts
// names. An apostrophe passes through unchanged, so a value in single quotes would need more than
// this.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else escaped += c;
  }
  return escaped;
}

// An RGBA picture as a PNG in memory, through libpng's own writer.
bool EncodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& png) {
  // rgba must hold width * height * 4 bytes with no gap between rows; the row stride of 0 passed
  // below tells libpng so.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer libpng just reports the size the PNG needs; the second call then writes into
  // a vector of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
  png.resize(size);
  return png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
}

std::string PngAddress(const std::vector<uint8_t>& png) {
  return "data:image/png;base64," + Base64(png.data(), png.size());
}

// The palettes of a file as the viewer takes them, from palette 0.
void PalettesOf(const std::vector<uint8_t>& file, uint32_t first, LayerPalettes& palettes) {
  // The division drops an unfinished palette at the end of the file. first is the number the
  // file's first palette gets in the viewer: 0 for layers, the sheet's palette_base for sprites.
  const uint64_t count = file.size() / kLayerPaletteBytes;
  SetLayerPalettes(file.data(), std::min<uint64_t>(count, LayerPalettesNeeded(count, first)), first, palettes);
}

// A scene or map drawn as the board shows it (TileView's drawing), cut to
// its own cells.
bool DrawLayer(const RomImageSet& roms, const ShownLayer& shown, std::vector<uint8_t>& png, std::string& refusal) {
  auto palettes = std::make_unique<LayerPalettes>();
  PalettesOf(shown.palettes, 0, *palettes);
  ByteSource source;
  OpenMemorySource(shown.map_file.data(), shown.map_file.size(), source);
  LayerMapSize size;
  // A map in pages is measured by how many pages lie side by side, a map in rows by its cells.
  const uint64_t across = shown.format == MapFormat::kPages
                              ? PagesFor(static_cast<uint64_t>(shown.columns), static_cast<uint64_t>(shown.rows)).across
                              : static_cast<uint64_t>(shown.columns);
  if (!MeasureLayerMap(shown.format, shown.map_file.size(), across, shown.name.c_str(), size, refusal)) return false;
  // full_width is what the view draws, which in pages includes the cells that fill up the last
  // page; width is the scene's own. Rows are drawn at full_width into row, and their first width
  // pixels are copied to the picture.
  const uint64_t full_width = size.cells_across * static_cast<uint64_t>(shown.tile_size);
  const uint32_t width = static_cast<uint32_t>(shown.columns * shown.tile_size);
  const uint32_t height = static_cast<uint32_t>(shown.rows * shown.tile_size);
  // The product is taken in 64 bits so that it can't wrap before the comparison. True with an
  // empty png means "no picture": MakeReport then leaves out the image but still prints the
  // swatches.
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMostReportPixels) {
    png.clear();
    return true;
  }
  std::vector<uint8_t> row_entries(4 * size.cells_across), strips(kLayerStripRoom), packed(full_width / 2 + 16);
  std::vector<uint32_t> band(kTileBandGroups);
  // The view holds plain pointers into the locals around it, so none of these vectors may be
  // resized while rows are being drawn.
  LayerView view = {.roms = &roms, .tile_size = shown.tile_size, .form = shown.format, .size = size,
                    .pages_across = size.cells_across / kPageCells, .source = &source,
                    .map_name = shown.name.c_str(), .palettes_name = shown.name.c_str(), .palettes = palettes.get(),
                    .row_entries = row_entries.data(), .strips = strips.data(), .strip_room = strips.size(),
                    .loaded_strip = -1, .band = band.data(), .packed_row = packed.data()};
  if (!CheckLayerEntries(view, refusal)) return false;
  std::vector<uint8_t> row(full_width * 4), rgba(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    if (!MakeLayerRow(view, y, row.data(), refusal)) return false;
    std::memcpy(rgba.data() + static_cast<size_t>(y) * width * 4, row.data(), static_cast<size_t>(width) * 4);
  }
  if (!EncodePng(rgba, width, height, png)) {
    refusal = FormatText("Unable to draw %s for the report.\n", shown.name.c_str());
    return false;
  }
  return true;
}

// Every frame of a sheet, 16 across, as TileView draws them.
bool DrawFrames(const RomImageSet& roms, const ShownSprite& shown, std::vector<uint8_t>& png, FrameView& view,
                FramesFile& table, std::string& refusal) {
  // view and table belong to the caller because TagAnimations later reads the cell size, the
  // columns and the durations from them. view.palettes points to palettes that live as long as
  // this call, so after the return the view serves for its measures and no longer for drawing.
  auto palettes = std::make_unique<LayerPalettes>();
  // palette_base is where CutSheets let this sheet's palettes begin among the objects' palettes,
  // so the file's first palette is loaded there.
  PalettesOf(shown.palettes, shown.palette_base, *palettes);
  if (!ParseFramesFile(shown.frames_file.data(), shown.frames_file.size(), shown.name.c_str(), table, refusal)) {
    return false;
  }
  view.roms = &roms;
  view.palettes = palettes.get();
  view.table = &table;
  if (!MeasureFrames(view, shown.name.c_str(), refusal)) return false;
  const uint64_t width = static_cast<uint64_t>(view.columns) * static_cast<uint64_t>(view.cell_width);
  const uint64_t height = static_cast<uint64_t>(view.rows) * static_cast<uint64_t>(view.cell_height);
  png.clear();
  // A sheet without frames has nothing to draw, and one above the limit is left out; either way
  // the empty png makes MakeReport skip the image and the tags.
  if (table.frames.empty() || width * height > kMostReportPixels) return true;
  std::vector<uint8_t> rgba(width * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    if (!MakeFrameRow(view, y, rgba.data() + y * width * 4, refusal)) return false;
  }
  if (!EncodePng(rgba, static_cast<uint32_t>(width), static_cast<uint32_t>(height), png)) {
    refusal = FormatText("Unable to draw %s for the report.\n", shown.name.c_str());
    return false;
  }
  return true;
}

std::string Swatches(const std::vector<uint8_t>& palettes) {
  std::string html = "<div class=\"palettes\">";
  // A palette is 16 words of two bytes. The bound leaves out an unfinished palette at the end, and
  // an empty file gives an empty box.
  for (size_t p = 0; p + kLayerPaletteBytes <= palettes.size(); p += kLayerPaletteBytes) {
    html += "<div class=\"palette\">";
    for (size_t k = 0; k < 16; ++k) {
      const BoardColour colour = ColourOfPaletteWord(LoadPaletteWord(palettes.data() + p + 2 * k));
      html += FormatText("<span style=\"background:rgb(%u,%u,%u)\"></span>", colour.red, colour.green, colour.blue);
    }
    html += "</div>";
  }
  return html + "</div>\n";
}

// The graphics ROM images to scale: each layer's range, what its assets took
// and the free space.
std::string RomMapPicture(const Manifest& manifest, const RomSetResult& result) {
  // 524288 bytes over 1024 units make 512 bytes a unit: offset 0x40000 lands at x 512.
  constexpr double kWidth = 1024.0;
  constexpr double kImage = 524288.0;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"200\" font-family=\"sans-serif\" "
                    "font-size=\"11\"><rect width=\"1024\" height=\"200\" fill=\"#fff\"/>";
  for (size_t layer = 0; layer < kBoardLayers; ++layer) {
    const LayerCodeRange& range = manifest.board->ranges[layer];
    // Rows lie 45 units apart, with a bar of 24 and a label 36 below the bar's top. Layer 3 has
    // its bar at 145 and its label at 181, inside the height of 200; a further layer would need a
    // taller picture.
    const double y = 10.0 + 45.0 * static_cast<double>(layer);
    const double x = FirstOffsetOfRange(range) / kImage * kWidth;
    const double w = (EndOffsetOfRange(range) - FirstOffsetOfRange(range)) / kImage * kWidth;
    svg += FormatText("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"24\" fill=\"#dfe\" stroke=\"#474\"/>", x, y, w);
    for (const PlacedAsset& placed : result.placed) {
      if (static_cast<size_t>(placed.layer) != layer) continue;
      // A bar is at least one unit wide, or an asset of 64 bytes, an eighth of a unit, would
      // hardly show. Assets that share tiles can overlap here, which the opacity leaves visible.
      svg += FormatText("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"24\" fill=\"#48c\" opacity=\"0.8\">"
                        "<title>%s</title></rect>",
                        placed.first_offset / kImage * kWidth, y,
                        std::max(1.0, (placed.next_offset - placed.first_offset) / kImage * kWidth),
                        Escaped(placed.name).c_str());
    }
    // Raising used_end to the range's start gives 0 bytes used where the unsigned subtraction
    // would otherwise wrap.
    const uint32_t used = std::max(result.used_end[layer], FirstOffsetOfRange(range)) - FirstOffsetOfRange(range);
    // The label starts at 700 at the latest, to leave it room before the right edge even if its
    // bar begins further right.
    svg += FormatText("<text x=\"%.2f\" y=\"%.1f\">%s: %u bytes used, %u free</text>", std::min(x, 700.0), y + 36,
                      range.name, used, EndOffsetOfRange(range) - FirstOffsetOfRange(range) - used);
  }
  svg += "</svg>";
  return "data:image/svg+xml;base64," + Base64(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
}

// Each tag runs through its frames, each for its duration at 60 frames a
// second, in a box of one cell of the frames' picture.
std::string TagAnimations(const ShownSprite& shown, const FrameView& view, const FramesFile& table,
                          const std::string& picture, size_t index) {
  // A tag's from and to are both included. Durations of 2 and 6 give a total of 8 and keyframes at
  // 0% and 25%. step-end holds a position until the next keyframe, and the last one until the loop
  // starts again, so frames switch instead of sliding.
  std::string html;
  for (size_t t = 0; t < shown.tags.size(); ++t) {
    const SpriteTag& tag = shown.tags[t];
    // A tag that reaches past the last frame is passed over, since the loops below index the table
    // with its frame numbers.
    if (tag.to >= table.frames.size()) continue;
    uint64_t total = 0;
    for (uint32_t f = tag.from; f <= tag.to; ++f) total += table.frames[f].duration;
    std::string keys;
    uint64_t at = 0;
    for (uint32_t f = tag.from; f <= tag.to; ++f) {
      // The box shows one cell, and the whole sheet is shifted behind it: with 16 columns and
      // cells of 32 x 48, frame 18 is column 2 of row 1, at -64px -48px.
      keys += FormatText("%.3f%%{background-position:-%dpx -%dpx}", 100.0 * static_cast<double>(at) / static_cast<double>(total),
                         static_cast<int>(f % view.columns) * view.cell_width,
                         static_cast<int>(f / view.columns) * view.cell_height);
      at += table.frames[f].duration;
    }
    // Names of @keyframes are shared by the whole page. The sheet's index and the tag's own keep
    // them apart, even for tags of the same name.
    const std::string name = FormatText("tag%zu_%zu", index, t);
    // The total counts screen frames, and the division by 59.637 turns it into seconds: 8 frames
    // last 0.134 s.
    html += FormatText("<style>@keyframes %s{%s}</style><figure><div class=\"tag\" style=\"width:%dpx;height:%dpx;"
                       "background-image:url(%s);animation:%s %.3fs step-end infinite\"></div><figcaption>%s</figcaption>"
                       "</figure>\n",
                       name.c_str(), keys.c_str(), view.cell_width, view.cell_height, picture.c_str(), name.c_str(),
                       static_cast<double>(total) / 59.637, Escaped(tag.name).c_str());
  }
  return html;
}

// Each sound as the chip plays it back, a WAV at the chip's rate.
bool SoundAddress(const RomSetResult& result, const ShownSound& sound, const Manifest& manifest, std::string& address,
                  std::string& refusal) {
  // end is the phrase's last byte, not one past it: 0x400 to 0x4FF is 256 bytes and, at two
  // samples a byte, 512 samples. The test below gives start <= end < kBankSize, which keeps the
  // read inside the bank.
  uint32_t start = 0, end = 0;
  ReadPhraseEntry(result.images->bank, sound.phrase, start, end);
  if (end < start || end >= kBankSize) {
    refusal = FormatText("The phrase of %s lies outside the bank.\n", sound.name.c_str());
    return false;
  }
  const size_t bytes = end - start + 1;
  std::vector<int16_t> played(2 * bytes);
  PlayPhraseBytes(result.images->bank + start, bytes, played.data());
  std::vector<uint8_t> wav;
  const std::string name = sound.name + ".wav";
  // A WAV header holds a whole number of samples a second, so chip_rate is rounded to the nearest.
  if (!MakePreviewWav(played.data(), played.size(), static_cast<int>(std::lround(manifest.chip_rate)), name.c_str(), wav,
                      refusal)) {
    return false;
  }
  address = "data:audio/wav;base64," + Base64(wav.data(), wav.size());
  return true;
}

// pixelated keeps hard pixel edges when the browser scales a picture; .tag repeats it because its
// picture is a background and not an img. The grey shows through wherever a picture is
// transparent.
constexpr const char* kStyle =
    "<style>body{font-family:sans-serif;margin:2em;background:#f4f4f4}img{image-rendering:pixelated;"
    "background:#888;border:1px solid #444}.palette span{display:inline-block;width:14px;height:14px;"
    "border:1px solid #0003}.tag{image-rendering:pixelated;background-color:#888;border:1px solid #444}"
    "figure{display:inline-block;margin:0 1em 1em 0}table{border-collapse:collapse}td{padding:0 1em 0 0;"
    "font-family:monospace}</style>\n";

}  // namespace

// manifest.board and result.images must be set, as both are used without a test. page is
// overwritten from its start, and after a refusal it holds the sections finished so far, so it is
// of use only when true comes back.
bool MakeReport(const Manifest& manifest, const RomSetResult& result, std::string& page, std::string& refusal) {
  const RomImageSet& roms = result.images->graphics;
  page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escaped(manifest.path) +
         "</title>\n" + kStyle + "</head><body>\n<h1>" + Escaped(manifest.path) + ": the " + manifest.board->name +
         " set</h1>\n<h2>Graphics ROM map</h2>\n<img id=\"rom-map\" alt=\"ROM map\" src=\"" +
         RomMapPicture(manifest, result) + "\">\n";
  page += "<h2>Scenes and maps</h2>\n";
  for (const ShownLayer& shown : result.shown_layers) {
    std::vector<uint8_t> png;
    if (!DrawLayer(roms, shown, png, refusal)) return false;
    page += "<figure><figcaption>" + Escaped(shown.name) + "</figcaption>";
    if (!png.empty()) page += "<img alt=\"" + Escaped(shown.name) + "\" src=\"" + PngAddress(png) + "\">";
    page += Swatches(shown.palettes) + "</figure>\n";
  }
  page += "<h2>Sprites</h2>\n";
  for (size_t i = 0; i < result.shown_sprites.size(); ++i) {
    const ShownSprite& shown = result.shown_sprites[i];
    std::vector<uint8_t> png;
    // view and table are new for each sheet and must outlive DrawFrames, because TagAnimations
    // reads what it left in them.
    FrameView view;
    FramesFile table;
    if (!DrawFrames(roms, shown, png, view, table, refusal)) return false;
    page += "<figure><figcaption>" + Escaped(shown.name) + "</figcaption>";
    if (!png.empty()) {
      // Encoded once, then used for the image and again as the background of the tags.
      const std::string address = PngAddress(png);
      page += "<img alt=\"" + Escaped(shown.name) + "\" src=\"" + address + "\"><br>" +
              TagAnimations(shown, view, table, address, i);
    }
    page += Swatches(shown.palettes) + "</figure>\n";
  }
  page += "<h2>Sounds</h2>\n";
  for (const ShownSound& sound : result.shown_sounds) {
    std::string address;
    if (!SoundAddress(result, sound, manifest, address, refusal)) return false;
    page += FormatText("<figure><figcaption>%s: phrase %zu, %.2f s, %zu bytes</figcaption>", Escaped(sound.name).c_str(),
                       sound.phrase, sound.seconds, sound.bytes) +
            "<audio controls preload=\"auto\" src=\"" + address + "\"></audio></figure>\n";
  }
  page += "<h2>Symbols</h2>\n<table>\n";
  for (const Symbol& symbol : result.symbols) {
    // symbol.base picks the notation: 255 prints as 0xFF or as 255.
    page += "<tr><td>" + Escaped(SymbolPrefixOf(symbol.field)) + "</td><td>" +
            (symbol.base == SymbolBase::kHex ? FormatText("0x%" PRIX64, symbol.value) : FormatText("%" PRIu64, symbol.value)) +
            "</td></tr>\n";
  }
  page += "</table>\n</body></html>\n";
  return true;
}
