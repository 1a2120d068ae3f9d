/*
 * Connects libpng's callbacks to the program's own byte source and output, and keeps its messages
 * in a PngGlue. libpng holds the glue's address from creation on, so the glue must stay in place
 * as long as the png struct. For reading, the struct is created first and then given its source;
 * for writing, its output.
 */
#include "picture/png_glue.h"

#include <cerrno>
#include <cstring>

namespace {

// Works for read and write structs alike, since both get the glue as error pointer; a writer's io
// pointer is its output instead.
PngGlue& GlueOf(png_structp png) {
  return *static_cast<PngGlue*>(png_get_error_ptr(png));
}

// libpng requires that an error handler never return, hence the jump to the caller's setjmp. The
// text is copied first because it may lie in a stack frame that the jump discards.
void StoreReasonAndStop(png_structp png, png_const_charp message) {
  PngGlue& glue = GlueOf(png);
  std::strncpy(glue.reason, message ? message : "unknown error", sizeof glue.reason - 1);
  glue.reason[sizeof glue.reason - 1] = '\0';
  png_longjmp(png, 1);
}

void KeepWarning(png_structp png, png_const_charp message) {
  PngGlue& glue = GlueOf(png);
  std::strncpy(glue.warning, message ? message : "", sizeof glue.warning - 1);
  glue.warning[sizeof glue.warning - 1] = '\0';
}

void ReadFromSource(png_structp png, png_bytep destination, size_t count) {
  PngGlue& glue = *static_cast<PngGlue*>(png_get_io_ptr(png));
  ByteSource& source = *glue.source;
  if (ReadSourceStream(source, destination, count) == count) return;
  if (source.error != 0) {
    glue.read_error = source.error;
    // png_error does not return, so a failed read never also sets ended_early.
    png_error(png, std::strerror(source.error));
  }
  glue.ended_early = true;
  png_error(png, "the file ends early");
}

void WriteToOutput(png_structp png, png_bytep data, size_t count) {
  WriteStreamedOutput(*static_cast<StreamedOutput*>(png_get_io_ptr(png)), data, count);
}

// Given a null flush function, libpng would fall back to its default, which treats the io pointer
// as a FILE.
void FlushNothing(png_structp) {}

}  // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  // The size is tested first because png_sig_cmp looks at all eight bytes.
  return size >= kPngSignatureSize && png_sig_cmp(bytes, 0, kPngSignatureSize) == 0;
}

png_structp CreatePngReadStruct(PngGlue& glue) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &glue, StoreReasonAndStop, KeepWarning);
  if (png == nullptr) return nullptr;
  // The pixels, the palette and tRNS are all a picture is read for. Every
  // other chunk is passed over unread: libpng allocates a text chunk's length,
  // taken from the file, before reading it, so a damaged length would ask for
  // gigabytes.
  static constexpr png_byte kPassedOver[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // Each name takes five bytes, four letters and a zero, the last zero being the literal's own: 85
  // / 5 = 17 names.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPassedOver, sizeof kPassedOver / 5);
  return png;
}

png_structp CreatePngWriteStruct(PngGlue& glue) {
  return png_create_write_struct(PNG_LIBPNG_VER_STRING, &glue, StoreReasonAndStop, KeepWarning);
}

void ReadPngFromSource(png_structp png, PngGlue& glue, ByteSource& source) {
  glue.source = &source;
  // Starts at byte 0, so libpng meets the signature itself even if it was looked at before.
  StartSourceStream(source, 0, source.size);
  png_set_read_fn(png, &glue, ReadFromSource);
}

void WritePngToOutput(png_structp png, StreamedOutput& output) {
  png_set_write_fn(png, &output, WriteToOutput, FlushNothing);
}
