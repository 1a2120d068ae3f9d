#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/object_entry.h"

// The Frames file SpriteCut writes and TileView draws: a big-endian word of
// the frame count; for each frame three words, its first entry, its entry
// count and its duration in video frames; then the object entries
// (board/object_entry.h), 8 bytes each, X and Y from the frame's origin.

constexpr size_t kFramesCountBytes = 2;
constexpr size_t kFrameRecordBytes = 6;
// Frames, and entries, are counted in a word.
constexpr uint32_t kMostFramesFileItems = 65535;
constexpr size_t kLargestFramesFile =
    kFramesCountBytes + kMostFramesFileItems * kFrameRecordBytes + kMostFramesFileItems * kObjectEntryBytes;

struct FrameRecord {
  uint32_t first = 0, count = 0;  // the frame's entries
  uint32_t duration = 1;          // video frames
};

struct FramesFile {
  std::vector<FrameRecord> frames;
  std::vector<ObjectEntry> entries;
};

// The file's bytes. The caller keeps to at most kMostFramesFileItems frames
// and entries, each frame's entries among them; a duration past 65535 is
// written as 65535.
void StoreFramesFile(const FramesFile& table, std::vector<uint8_t>& bytes);

// The file read whole (name for messages) and checked: its size, whole
// records and entries, and every frame's entries inside the file. On
// failure refusal holds one line.
bool LoadFramesFile(const char* name, FramesFile& table, std::string& refusal);
bool ParseFramesFile(const uint8_t* bytes, size_t size, const char* name, FramesFile& table, std::string& refusal);
