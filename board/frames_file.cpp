/*
 * Turns a table of frames and object entries into the bytes of a Frames file and back. Loading
 * reads the whole file into memory and hands it to the parser, which can also be called on bytes
 * already in memory and so repeats the size check. The frame count is held against the size before
 * a record is read, and the parser leaves the table empty when it refuses.
 */
#include "board/frames_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/console.h"
#include "common/file_input.h"

namespace {

void AppendWord(std::vector<uint8_t>& bytes, uint32_t word) {
  bytes.push_back(static_cast<uint8_t>(word >> 8));
  bytes.push_back(static_cast<uint8_t>(word));
}

uint32_t LoadWord(const uint8_t* at) { return static_cast<uint32_t>(at[0] << 8 | at[1]); }

}  // namespace

void StoreFramesFile(const FramesFile& table, std::vector<uint8_t>& bytes) {
  bytes.clear();
  bytes.reserve(kFramesCountBytes + table.frames.size() * kFrameRecordBytes +
                table.entries.size() * kObjectEntryBytes);
  AppendWord(bytes, static_cast<uint32_t>(table.frames.size()));
  for (const FrameRecord& frame : table.frames) {
    AppendWord(bytes, frame.first);
    AppendWord(bytes, frame.count);
    // Clamped because AppendWord keeps just the low 16 bits: 70000 would otherwise be written as
    // 4464.
    AppendWord(bytes, std::min<uint32_t>(frame.duration, 0xFFFF));
  }
  for (const ObjectEntry& entry : table.entries) {
    uint8_t words[kObjectEntryBytes];
    StoreObjectEntry(words, entry);
    bytes.insert(bytes.end(), words, words + kObjectEntryBytes);
  }
}

bool LoadFramesFile(const char* name, FramesFile& table, std::string& refusal) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to read frames file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  // Tested before the buffer is sized, so an oversized file costs no allocation.
  if (source.size < kFramesCountBytes || source.size > kLargestFramesFile) {
    refusal = FormatText("Frames file %s holds %llu bytes; a Frames file holds %zu to %zu.\n", name,
                         static_cast<unsigned long long>(source.size), kFramesCountBytes, kLargestFramesFile);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(source.size));
  if (ReadSourceAt(source, 0, bytes.data(), bytes.size()) != bytes.size()) {
    // If a short read leaves source.error at 0, strerror would have no failure to describe, so EIO
    // stands in.
    refusal = FormatText("Unable to read frames file %s: %s.\n", name, std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  return ParseFramesFile(bytes.data(), bytes.size(), name, table, refusal);
}

bool ParseFramesFile(const uint8_t* bytes, size_t size, const char* name, FramesFile& table, std::string& refusal) {
  table = FramesFile();
  if (size < kFramesCountBytes || size > kLargestFramesFile) {
    refusal = FormatText("Frames file %s holds %zu bytes; a Frames file holds %zu to %zu.\n", name, size,
                         kFramesCountBytes, kLargestFramesFile);
    return false;
  }
  const size_t frames = LoadWord(bytes);
  const size_t table_end = kFramesCountBytes + kFrameRecordBytes * frames;
  // The order matters: the subtraction is unsigned and would wrap. With 2 frames table_end is 2 +
  // 12 = 14, so 38 bytes leave 24, which is 3 entries.
  if (size < table_end || (size - table_end) % kObjectEntryBytes != 0) {
    refusal = FormatText("Frames file %s holds %zu bytes, not the %zu of %zu frame records and whole entries of %zu.\n",
                         name, size, table_end, frames, kObjectEntryBytes);
    return false;
  }
  const size_t entries = (size - table_end) / kObjectEntryBytes;
  table.frames.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* record = bytes + kFramesCountBytes + kFrameRecordBytes * f;
    FrameRecord& frame = table.frames[f];
    frame.first = LoadWord(record), frame.count = LoadWord(record + 2), frame.duration = LoadWord(record + 4);
    // Two words sum to at most 131070, so 32 bits can't overflow. With 3 entries, first 1 and
    // count 2 pass, while first 2 and count 2 are refused.
    if (frame.first + frame.count > entries) {
      // Formatted before the reset below, since frame refers into table.frames.
      refusal = FormatText("Frame %zu of frames file %s has entries %u to %u, past the %zu the file holds.\n", f, name,
                           frame.first, frame.first + frame.count, entries);
      table = FramesFile();
      return false;
    }
  }
  table.entries.resize(entries);
  for (size_t e = 0; e < entries; ++e) table.entries[e] = LoadObjectEntry(bytes + table_end + kObjectEntryBytes * e);
  return true;
}
