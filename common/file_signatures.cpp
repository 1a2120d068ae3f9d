#include "common/file_signatures.h"

#include <cstring>

namespace {

bool StartsWith(const uint8_t* start, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(start, signature, length) == 0;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Text: no control character but tab and line ends (bytes of 0x80 and up
// pass, as UTF-8). Binary data holds control bytes within a few dozen bytes.
bool IsText(const uint8_t* start, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if ((start[i] < 0x20 && !IsSpace(start[i])) || start[i] == 0x7F) return false;
  }
  return size > 0;
}

// A TOML file's first line that holds something (past blank and comment
// lines): a table "[name]" or a key and its value, "name = value".
bool LooksLikeToml(const uint8_t* text, size_t size) {
  size_t at = 0;
  while (at < size) {
    while (at < size && IsSpace(text[at])) ++at;
    if (at < size && text[at] == '#') {
      while (at < size && text[at] != '\n') ++at;
      continue;
    }
    break;
  }
  if (at >= size) return false;
  if (text[at] == '[') {  // [table] or [[array.of.tables]]
    const size_t name = at + 1 < size && text[at + 1] == '[' ? at + 2 : at + 1;
    return name < size && IsLetter(text[name]);
  }
  size_t key = at;
  while (key < size && (IsLetter(text[key]) || IsDigit(text[key]) || text[key] == '_' || text[key] == '-' ||
                        text[key] == '.' || text[key] == '"')) {
    ++key;
  }
  if (key == at) return false;
  while (key < size && (text[key] == ' ' || text[key] == '\t')) ++key;
  return key < size && text[key] == '=';
}

const char* TextFormatOf(const uint8_t* start, size_t size) {
  size_t at = StartsWith(start, size, "\xEF\xBB\xBF", 3) ? 3 : 0;  // a UTF-8 byte order mark
  if (!IsText(start + at, size - at)) return nullptr;
  while (at < size && IsSpace(start[at])) ++at;
  if (at >= size) return nullptr;
  const uint8_t first = start[at];
  const uint8_t next = at + 1 < size ? start[at + 1] : 0;
  if (first == '{') return "JSON text";
  if (LooksLikeToml(start + at, size - at)) return "TOML text";
  if (first == '[') {
    size_t inside = at + 1;
    while (inside < size && IsSpace(start[inside])) ++inside;
    const uint8_t c = inside < size ? start[inside] : 0;
    if (c == '{' || c == '[' || c == '"' || c == ']' || c == '-' || IsDigit(c)) return "JSON text";
  }
  if (first == '<' && (next == '?' || next == '!' || IsLetter(next))) return "XML text";
  return nullptr;
}

}  // namespace

const char* KnownFormatOf(const uint8_t* start, size_t size) {
  if (StartsWith(start, size, "\x89PNG\r\n\x1A\n", 8)) return "a PNG picture";
  // PCX: the maker byte, a version ZSoft defined, run-length encoding and a
  // bit count a picture can have.
  if (size >= 4 && start[0] == 0x0A && (start[1] <= 5 && start[1] != 1) && start[2] == 1 &&
      (start[3] == 1 || start[3] == 2 || start[3] == 4 || start[3] == 8)) {
    return "a PCX picture";
  }
  if (StartsWith(start, size, "RIFF", 4) || StartsWith(start, size, "RIFX", 4)) {
    return size >= 12 && std::memcmp(start + 8, "WAVE", 4) == 0 ? "a WAV sound" : "a RIFF file";
  }
  if (StartsWith(start, size, "fLaC", 4)) return "a FLAC sound";
  if (StartsWith(start, size, "OggS", 4)) return "an Ogg sound";
  return TextFormatOf(start, size);
}
