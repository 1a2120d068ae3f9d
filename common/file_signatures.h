#pragma once

#include <cstddef>
#include <cstdint>

// What a file's first bytes say it is, for the formats a user of these tools
// keeps beside their ROM images: "a PNG picture", "a PCX picture", "a WAV
// sound", "a FLAC sound", "an Ogg sound", "JSON text", "XML text", "TOML
// text". nullptr for anything else: a ROM image, zeros, random bytes, or
// text of no such form. start holds the file's first size bytes (up to
// kSignatureBytes: text is told from its first line that holds something).
constexpr size_t kSignatureBytes = 256;
const char* KnownFormatOf(const uint8_t* start, size_t size);
