/*
 * Turns a song's timed chip writes into the byte stream the driver plays. MakeSongSteps lists
 * writes and waits, ChooseWaitTable ranks the waits of all songs together, CodeSteps gives each
 * step its bytes, and CompressSongs replaces repeated runs with calls. They have to run in that
 * order, and CodeSteps needs the very table that goes into the ROM, since its tokens name waits by
 * their place in it. Steps and tokens share their indexes, which is how the loop's start is
 * carried through to a ROM offset.
 */
#include "song_bank/song_stream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

bool HasOwnCode(uint8_t reg) {
  // Registers below 0x20 share their numbers with the control codes and kShortWaitCodes. Those
  // listed here are used by neither; adding one that is would give a single byte two meanings.
  return reg >= 0x20 || reg == 0x01 || reg == 0x08 || reg == 0x0F || reg == 0x18 || reg == 0x19 || reg == 0x1B;
}

bool Token::operator==(const Token& other) const {
  return size == other.size && std::memcmp(bytes, other.bytes, size) == 0;
}

namespace {

void AddWaitsUntil(uint64_t until, uint64_t& time, SongSteps& steps) {
  while (time < until) {
    // A gap of 5000 samples becomes waits of 2048, 2048 and 904. If until is not ahead of time,
    // nothing is added.
    const uint64_t step = std::min<uint64_t>(until - time, kLongestWait);
    SongStep wait;
    wait.kind = StepKind::kWait;
    wait.samples = static_cast<uint32_t>(step);
    steps.steps.push_back(wait);
    time += step;
  }
}

bool IsTimerRegister(uint8_t reg) { return reg >= 0x10 && reg <= 0x14; }

uint64_t TokenKey(const Token& token) {
  // The size sits above the bytes, so different tokens have different keys and comparing keys is
  // enough: the OKI token 0x03 0x81 gives 0x020381.
  uint64_t key = token.size;
  for (uint8_t i = 0; i < token.size; ++i) key = key << 8 | token.bytes[i];
  return key;
}

}  // namespace

void MakeSongSteps(const VgmSong& song, const uint8_t* phrase_map, SongSteps& steps) {
  steps = SongSteps{};
  steps.loops = song.loops;
  uint64_t time = 0;
  bool phrase_chosen = false;  // the OKI's next command byte names the channels of a phrase
  // Runs one past the last write, so that a loop starting after it still gets its step.
  for (size_t i = 0; i <= song.writes.size(); ++i) {
    if (song.loops && i == song.loop_write) {
      // The wait is cut at the loop's start, so that a step begins exactly there.
      AddWaitsUntil(song.loop_sample, time, steps);
      steps.loop_step = steps.steps.size();
    }
    if (i == song.writes.size()) break;
    const VgmWrite& write = song.writes[i];
    SongStep step;
    step.reg = write.reg;
    step.value = write.value;
    if (write.chip == VgmChip::kYm2151) {
      if (IsTimerRegister(write.reg)) continue;  // the driver's own timer
      step.kind = StepKind::kYm;
    } else {
      if (write.reg != 0) continue;  // the clock and bank settings: the board's are fixed
      step.kind = StepKind::kOki;
      // The byte after a phrase number passes unchanged. For channel 4 it has bit 7 set as well,
      // and without the flag it would be remapped as a phrase.
      if (phrase_chosen) {
        phrase_chosen = false;
      } else if ((write.value & 0x80) != 0) {
        step.value = static_cast<uint8_t>(0x80 | phrase_map[write.value & 0x7F]);
        phrase_chosen = true;
      }
    }
    // Skipped writes do not get here, so the time before them goes into the wait ahead of the next
    // write that is kept.
    AddWaitsUntil(write.sample, time, steps);
    steps.steps.push_back(step);
    ++steps.writes;
  }
  AddWaitsUntil(song.end_sample, time, steps);
  SongStep end;
  end.kind = StepKind::kEnd;
  steps.steps.push_back(end);
}

std::vector<uint32_t> ChooseWaitTable(const std::vector<SongSteps>& songs) {
  std::map<uint32_t, size_t> uses;
  for (const SongSteps& song : songs) {
    for (const SongStep& step : song.steps) {
      if (step.kind == StepKind::kWait) ++uses[step.samples];
    }
  }
  std::vector<std::pair<size_t, uint32_t>> ranked;
  for (const auto& [samples, count] : uses) ranked.push_back({count, samples});
  // Equal counts put the shorter wait first, so the order is fully determined. Rank decides size:
  // the first 19 entries get one-byte codes, the other entries two bytes.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<uint32_t> table;
  for (size_t i = 0; i < ranked.size() && i < kWaitTableSize; ++i) table.push_back(ranked[i].second);
  return table;
}

void CodeSteps(const SongSteps& song, const std::vector<uint32_t>& wait_table, std::vector<Token>& tokens) {
  std::unordered_map<uint32_t, size_t> entry_of;
  for (size_t i = 0; i < wait_table.size(); ++i) entry_of[wait_table[i]] = i;
  tokens.clear();
  tokens.reserve(song.steps.size());
  // Exactly one token for each step: CompressSongs uses loop_step, a step index, as a token index.
  for (const SongStep& step : song.steps) {
    Token token;
    uint8_t* bytes = token.bytes;
    switch (step.kind) {
      case StepKind::kYm:
        if (HasOwnCode(step.reg)) {
          bytes[0] = step.reg;
          bytes[1] = step.value;
          token.size = 2;
        } else {
          bytes[0] = kCodeEscape;
          bytes[1] = step.reg;
          bytes[2] = step.value;
          token.size = 3;
        }
        break;
      case StepKind::kOki:
        bytes[0] = kCodeOki;
        bytes[1] = step.value;
        token.size = 2;
        break;
      case StepKind::kWait: {
        const auto found = entry_of.find(step.samples);
        // A wait outside the table gets kWaitTableSize, which fails both tests below and leads to
        // the five-byte inline form.
        const size_t entry = found == entry_of.end() ? kWaitTableSize : found->second;
        if (entry < sizeof kShortWaitCodes) {
          bytes[0] = kShortWaitCodes[entry];
          token.size = 1;
        } else if (entry < kWaitTableSize) {
          bytes[0] = kCodeWaitEntry;
          bytes[1] = static_cast<uint8_t>(entry);
          token.size = 2;
        } else {
          const uint32_t units = step.samples * kUnitsPerSample;
          bytes[0] = kCodeInlineWait;
          for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<uint8_t>(units >> (8 * i));
          token.size = 5;
        }
        break;
      }
      case StepKind::kEnd:
        bytes[0] = kCodeEnd;
        token.size = 1;
        break;
    }
    tokens.push_back(token);
  }
}

void CompressSongs(const std::vector<std::vector<Token>>& songs, const std::vector<SongSteps>& steps, uint32_t base,
                   std::vector<uint8_t>& rom, std::vector<PlacedSong>& placed) {
  // Every token of every song in one sequence. What is written is a run of
  // items, each a token as it is or a call; a call's target is a run of
  // whole items that came before, found through a hash of three tokens.
  std::vector<uint64_t> keys;
  std::vector<size_t> song_first;
  for (const std::vector<Token>& song : songs) {
    song_first.push_back(keys.size());
    for (const Token& token : song) keys.push_back(TokenKey(token));
  }
  const size_t total = keys.size();
  constexpr uint32_t kNoItem = 0xFFFFFFFF;
  std::vector<uint32_t> item_at(total, kNoItem);  // ROM offset of the item that starts at a token
  std::vector<uint32_t> item_length(total, 0);    // the tokens it covers
  std::vector<uint8_t> item_depth(total, 0);      // 0 for a token as it is, 1 + its deepest for a call
  // Links an item's start to the one before it with the same hash; latest holds the newest of each
  // chain.
  std::vector<int64_t> previous(total, -1);
  std::unordered_map<uint64_t, int64_t> latest;
  auto hash_of = [&](size_t at) {
    uint64_t hash = keys[at] * 0x9E3779B97F4A7C15ull;
    hash ^= keys[at + 1] * 0xC2B2AE3D27D4EB4Full + (hash << 6) + (hash >> 2);
    hash ^= keys[at + 2] * 0x165667B19E3779F9ull + (hash << 6) + (hash >> 2);
    return hash;
  };
  auto remember = [&](size_t at) {
    // The hash reads three tokens, so the last two positions have none.
    if (at + 2 >= total) return;
    const uint64_t hash = hash_of(at);
    const auto found = latest.find(hash);
    previous[at] = found == latest.end() ? -1 : found->second;
    latest[hash] = static_cast<int64_t>(at);
  };
  constexpr int kCandidates = 48;
  constexpr size_t kLongestMatch = 1u << 14;
  placed.assign(songs.size(), PlacedSong{});
  for (size_t s = 0; s < songs.size(); ++s) {
    const std::vector<Token>& tokens = songs[s];
    const size_t first = song_first[s];
    const size_t count = tokens.size();
    std::vector<size_t> bytes_before(count + 1, 0);
    for (size_t i = 0; i < count; ++i) bytes_before[i + 1] = bytes_before[i] + tokens[i].size;
    const size_t song_start = rom.size();
    placed[s].start = base + static_cast<uint32_t>(song_start);
    size_t i = 0;
    while (i < count) {
      const size_t at = first + i;
      if (steps[s].loops && i == steps[s].loop_step) placed[s].loop = base + static_cast<uint32_t>(rom.size());
      // A call ends before the end token and before the loop's start.
      size_t limit = count - 1;
      // With the loop at token 10, a call from token 7 may cover 7 to 9, while from token 8 too
      // few are left for a search.
      if (steps[s].loops && i < steps[s].loop_step) limit = std::min(limit, steps[s].loop_step);
      size_t best_length = 0, best_from = 0, best_items = 0;
      uint8_t best_depth = 0;
      long best_saving = 0;
      if (i + 3 <= limit) {
        const auto found = latest.find(hash_of(at));
        int tries = 0;
        for (int64_t j = found == latest.end() ? -1 : found->second; j >= 0 && tries < kCandidates;
             j = previous[static_cast<size_t>(j)], ++tries) {
          const size_t from = static_cast<size_t>(j);
          size_t length = 0;
          // Keys are compared because different tokens can share a hash. The match stops before
          // at, since nothing from there on is written yet. It cannot run on into another song
          // either: that would take a matching end token, and limit keeps this song's out.
          while (i + length < limit && length < kLongestMatch && from + length < at && keys[from + length] == keys[at + length]) {
            ++length;
          }
          // The longest run of whole items within the match that one call may play.
          size_t p = from, items = 0, run = 0, run_items = 0;
          uint8_t deepest = 0, run_depth = 0;
          while (p < from + length && item_at[p] != kNoItem && items < kLongestCall) {
            // An earlier call plays all its tokens or none, so one that reaches past the match
            // ends the run.
            if (p + item_length[p] > from + length) break;
            deepest = std::max(deepest, item_depth[p]);
            if (deepest + 1 > kDeepestCall) break;
            p += item_length[p];
            ++items;
            run = p - from;
            run_items = items;
            run_depth = deepest;
          }
          // The run's bytes as plain tokens, less the four of a call: three two-byte writes save
          // 2, and an empty run gives -4.
          const long saving = static_cast<long>(bytes_before[i + run] - bytes_before[i]) - 4;
          // Candidates come newest first, so among equal savings the newest stays.
          if (run > 0 && saving > best_saving) {
            best_saving = saving;
            best_length = run;
            best_from = from;
            best_items = run_items;
            best_depth = run_depth;
          }
        }
      }
      const uint32_t offset = base + static_cast<uint32_t>(rom.size());
      item_at[at] = offset;
      // Done after the search, so that a position does not meet itself as a candidate. Tokens
      // covered by a call are not remembered, as they have no ROM offset of their own to aim at.
      remember(at);
      if (best_saving > 0) {
        const uint32_t target = item_at[best_from];
        rom.push_back(kCodeCall);
        rom.push_back(static_cast<uint8_t>(target & 0xFF));
        rom.push_back(static_cast<uint8_t>(target >> 8 & 0xFF));
        // The count is of items and at most 254, so it fits a byte; i moves on by the tokens they
        // cover.
        rom.push_back(static_cast<uint8_t>(best_items));
        item_length[at] = static_cast<uint32_t>(best_length);
        item_depth[at] = static_cast<uint8_t>(best_depth + 1);
        i += best_length;
        continue;
      }
      rom.insert(rom.end(), tokens[i].bytes, tokens[i].bytes + tokens[i].size);
      item_length[at] = 1;
      ++i;
    }
    placed[s].bytes = rom.size() - song_start;
  }
}
