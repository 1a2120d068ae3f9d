/*
 * Writes a PNG from rows that a callback supplies one at a time, either 4-bit palette indices or
 * 8-bit RGBA, so that one row of pixels is prepared at once. The two public functions fill a
 * Preview and pass it to WritePng, which opens the streamed output, sets up libpng and leaves the
 * writing to WriteRowsGuarded. A picture can fail in two ways after that: the maker stops it with
 * its own refusal, or libpng jumps back and WritePng words the message. The output is finished
 * only after a complete picture and is abandoned otherwise.
 */
#include "tile_viewer/preview_png.h"

#include <cstring>
#include <memory>

#include "common/console.h"
#include "common/file_output.h"
#include "picture/png_glue.h"

namespace {

struct Preview {
  explicit Preview(PreviewRowMaker maker) : make_row(maker) {}
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  bool rgba = false;  // RGBA 8 bits a sample, or 4-bit indices into palette
  png_color palette[16] = {};
  PreviewRowMaker make_row;
  std::string* refusal = nullptr;
  bool stopped_by_maker = false;
  uint8_t* row = nullptr;  // room for one row as the maker gives it
};

// The only place that libpng can leave by longjmp; it holds nothing that
// needs destroying.
bool WriteRowsGuarded(Preview& preview) {
  // A libpng error in a call below returns here a second time with a nonzero value.
  // stopped_by_maker is still false then, which is how WritePng tells this failure from the
  // maker's.
  if (setjmp(png_jmpbuf(preview.png))) return false;
  png_set_IHDR(preview.png, preview.info, preview.width, preview.height, preview.rgba ? 8 : 4,
               preview.rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!preview.rgba) png_set_PLTE(preview.png, preview.info, preview.palette, 16);
  png_set_filter(preview.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(preview.png, 1);
  png_write_info(preview.png, preview.info);
  for (uint32_t y = 0; y < preview.height; ++y) {
    if (!preview.make_row(y, preview.row, *preview.refusal)) {
      preview.stopped_by_maker = true;
      return false;
    }
    png_write_row(preview.png, preview.row);
  }
  png_write_end(preview.png, preview.info);
  return true;
}

bool WritePng(const char* path, Preview& preview, std::string& refusal) {
  // The row as the maker gives it (4 bytes a pixel, or 2 pixels a byte), and
  // the output's buffer, for this picture alone.
  const size_t row_bytes = preview.rgba ? 4 * static_cast<size_t>(preview.width) : (preview.width + 1) / 2;
  // A 5 pixel wide indexed row takes (5 + 1) / 2 = 3 bytes and an RGBA one 20, with 16 more
  // allocated after them. The bytes start out uninitialised, so the maker has to fill the whole
  // row.
  std::unique_ptr<uint8_t[]> row = std::make_unique_for_overwrite<uint8_t[]>(row_bytes + 16);
  std::unique_ptr<StreamedOutput> streamed = std::make_unique<StreamedOutput>();
  StreamedOutput& output = *streamed;
  preview.row = row.get();
  OutputFailure failure;
  if (!BeginStreamedOutput(path, output, failure)) {
    refusal = WriteFailureMessage(path, failure);
    return false;
  }
  PngGlue glue;
  preview.refusal = &refusal;
  preview.png = CreatePngWriteStruct(glue);
  if (preview.png != nullptr) preview.info = png_create_info_struct(preview.png);
  bool written = false;
  if (preview.info == nullptr) {
    refusal = FormatText("Unable to write %s: out of memory.\n", path);
  } else {
    WritePngToOutput(preview.png, output);
    written = WriteRowsGuarded(preview);
    // When the maker stopped the picture its own message is already in refusal and must not be
    // overwritten.
    if (!written && !preview.stopped_by_maker) refusal = FormatText("Unable to write %s: %s.\n", path, glue.reason);
  }
  // Reached on success and failure alike; info is null when only the first of the two structs
  // could be made.
  if (preview.png != nullptr) png_destroy_write_struct(&preview.png, preview.info != nullptr ? &preview.info : nullptr);
  if (!written) {
    AbandonStreamedOutput(output);
    return false;
  }
  if (!FinishStreamedOutput(output, failure)) {
    refusal = WriteFailureMessage(path, failure);
    return false;
  }
  return true;
}

}  // namespace

bool WritePreviewPng(const char* path, uint32_t width, uint32_t height, const BoardColour* colours,
                     PreviewRowMaker make_row, std::string& refusal) {
  Preview preview(make_row);
  preview.width = width;
  preview.height = height;
  for (int k = 0; k < 16; ++k) preview.palette[k] = {colours[k].red, colours[k].green, colours[k].blue};
  return WritePng(path, preview, refusal);
}

bool WriteRgbaPreviewPng(const char* path, uint32_t width, uint32_t height, PreviewRowMaker make_row,
                         std::string& refusal) {
  Preview preview(make_row);
  preview.width = width;
  preview.height = height;
  preview.rgba = true;
  return WritePng(path, preview, refusal);
}
