#pragma once

#include <cstddef>
#include <cstdint>
#include <png.h>

#include "common/file_input.h"
#include "common/file_output.h"

// The libpng glue that the PNG reader and the PNG writer share: libpng prints
// nothing of its own, and its reason for an error comes back to us as text.
// libpng reports an error by longjmp to the setjmp of png_jmpbuf, so every
// function that calls into it sets that up itself and holds no object with a
// destructor.

constexpr size_t kPngSignatureSize = 8;

struct PngGlue {
  char reason[256] = {};      // libpng's message for the error that stopped it
  char warning[256] = {};     // its last warning, which may say more about the error
  ByteSource* source = nullptr;  // where a reader's bytes come from
  bool ended_early = false;   // the source ran out before libpng was done
  int read_error = 0;         // errno of a failed read of the source
};

bool HasPngSignature(const uint8_t* bytes, size_t size);

// A read or write struct whose errors go to glue.reason and whose warnings go
// no further than glue.warning. nullptr if libpng can't allocate one.
png_structp CreatePngReadStruct(PngGlue& glue);
png_structp CreatePngWriteStruct(PngGlue& glue);

// Makes png read the bytes of source, from its start, through our checked
// reads; running out or a failed read stops libpng with an error.
void ReadPngFromSource(png_structp png, PngGlue& glue, ByteSource& source);

// Makes png write its bytes to output.
void WritePngToOutput(png_structp png, StreamedOutput& output);
