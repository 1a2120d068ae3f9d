#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that a row decoder may write past the end of the rows it is given (it
// stores runs with fixed-size stores).
constexpr size_t kDecodeSlack = 64;

// What a picture's header tells before any pixel is decoded.
struct PictureInfo {
  int32_t width = 0;
  int32_t height = 0;
  // 256 entries of red, green, blue; each component 0 to 63 (the file's 8-bit
  // value shifted right by two).
  uint8_t source_palette[768] = {};
  // The same 256 entries with the file's own 8-bit components, for readers
  // that use a picture's colours rather than its indices.
  uint8_t source_colours[768] = {};
};
