#include "picture_conversion.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <system_error>
#include <thread>

#include "console.h"
#include "picture_reader.h"

namespace {

constexpr size_t kMaxRingSlots = 8;
constexpr size_t kSlotAlignment = 64;

// The slots of the ring below, each a batch of bands and the decoder's
// slack; the batches together take no more than the largest band does, and
// only what a picture's batches need is ever touched.
alignas(kSlotAlignment) uint8_t band_area[kMaxBandBytes + kMaxRingSlots * (kDecodeSlack + kSlotAlignment)];

bool CheckTileSize(int32_t tile_size, std::string& refusal) {
  if (IsSupportedTileSize(tile_size)) return true;
  refusal = FormatText("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
  return false;
}

bool CheckHalves(int32_t tile_size, bool both_halves, std::string& refusal) {
  if (!both_halves || tile_size == 8) return true;
  refusal = FormatText("--both-halves is for 8 x 8 tiles, not for TileSize %d.\n", tile_size);
  return false;
}

// From the header alone, before any pixel is decoded.
bool CheckPictureFits(const PictureInfo& info, const char* name, int32_t tile_size, int32_t offset,
                      std::string& refusal) {
  if (info.PictureWidth % tile_size != 0 || info.PictureHeight % tile_size != 0) {
    refusal = FormatText("Picture must be a multiple of %d.\n", tile_size);
    return false;
  }
  // Width and height are below 2^31, so the tile count times the stride
  // fits easily in 64 bits.
  int64_t tiles = static_cast<int64_t>(info.PictureWidth / tile_size) * (info.PictureHeight / tile_size);
  int64_t next_offset = offset + tiles * TileStride(tile_size);
  if (offset < 0 || next_offset > static_cast<int64_t>(kRomImageSize)) {
    refusal = FormatText(
        "The tiles of %s, from Offset %d to Next Offset %lld, do not fit in the 524288-byte ROM "
        "images.\n",
        name, offset, static_cast<long long>(next_offset));
    return false;
  }
  return true;
}

// What encoding a band needs besides its pixels.
struct BandEncoding {
  size_t width;
  int32_t tile_size;
  bool both_halves;
  RomImageSet* roms;
};

// One band's tiles from position on; returns the position after them. Both
// halves: the Rom1 and Rom3 bytes just written are the Rom2 and Rom4 bytes
// too, which puts each 8 x 8 tile into the left half of its rows as well.
size_t EncodeBand(const BandEncoding& encoding, const uint8_t* band, size_t position) {
  size_t next = EncodeTileRow(band, encoding.width, encoding.tile_size, position, *encoding.roms);
  if (encoding.both_halves) {
    RomImageSet& roms = *encoding.roms;
    std::memcpy(roms.Rom[1] + position, roms.Rom[0] + position, next - position);
    std::memcpy(roms.Rom[3] + position, roms.Rom[2] + position, next - position);
  }
  return next;
}

// Bands handed from the decoding thread to the encoding thread, a batch of
// them at a time: batch k sits in slot k % slots from when it is decoded
// until it is encoded. Every batch's tiles lie apart from every other's, so
// either thread may encode any decoded batch: each takes the next one not
// yet taken. The decoding thread does so when the ring is full (the other
// thread held up, on a busy machine), and once it has decoded the last
// batch; so a run on two threads never waits for the second one for long.
// Neither thread ever wakes the other: on a virtual machine a wake-up call
// costs the caller tens of microseconds, more than a band takes. A thread
// that finds nothing to do looks again after a short sleep instead.
constexpr size_t kBatchBytes = 32768;  // a batch takes at least this much where bands are smaller
constexpr size_t kPixelsForTwoThreads = 1048576;
constexpr long kLookAgainNanoseconds = 20000;
// The sleep's slack: the system's usual 50 microseconds would make the
// encoder look far less often than asked.
constexpr unsigned long kEncoderTimerSlackNanoseconds = 1000;
constexpr int32_t kRefused = -1;

struct BandRing {
  uint8_t* slot_area = nullptr;
  size_t slot_bytes = 0;
  int32_t slots = 0;
  int32_t batches = 0;
  int32_t bands_per_batch = 0;
  int32_t bands = 0;
  size_t batch_stride = 0;  // image bytes that the tiles of a full batch take
  size_t start = 0;         // where the first tile goes
  std::atomic<int32_t> decoded{0};  // batches decoded, or kRefused
  std::atomic<int32_t> taken{0};    // batches taken for encoding
  std::atomic<int32_t> encoded{0};  // batches encoded
  // The first batch that each slot may be decoded into: slot s takes batch
  // k once batch k - slots is encoded.
  std::atomic<int32_t> free_for[kMaxRingSlots];
};

uint8_t* SlotOf(BandRing& ring, int32_t batch) {
  return ring.slot_area + static_cast<size_t>(batch % ring.slots) * ring.slot_bytes;
}

int32_t BandsInBatch(const BandRing& ring, int32_t batch) {
  int32_t left = ring.bands - batch * ring.bands_per_batch;
  return left < ring.bands_per_batch ? left : ring.bands_per_batch;
}

void LookAgainShortly() {
  timespec pause = {0, kLookAgainNanoseconds};
  nanosleep(&pause, nullptr);
}

// Takes the next decoded batch not yet taken and encodes it; false if there
// is none just now.
bool EncodeNextBatch(BandRing& ring, const BandEncoding& encoding) {
  int32_t k = ring.taken.load(std::memory_order_relaxed);
  if (k >= ring.decoded.load(std::memory_order_acquire)) return false;
  if (!ring.taken.compare_exchange_strong(k, k + 1, std::memory_order_relaxed)) return true;  // the other thread took it
  const size_t band_bytes = encoding.width * static_cast<size_t>(encoding.tile_size);
  const uint8_t* band = SlotOf(ring, k);
  size_t position = ring.start + static_cast<size_t>(k) * ring.batch_stride;
  for (int32_t b = 0; b < BandsInBatch(ring, k); ++b, band += band_bytes) {
    position = EncodeBand(encoding, band, position);
  }
  ring.free_for[k % ring.slots].store(k + ring.slots, std::memory_order_release);
  ring.encoded.fetch_add(1, std::memory_order_release);
  return true;
}

// The encoding thread: batches as they are decoded, until every one is
// taken or the picture is refused.
void EncodeBandsFromRing(BandRing& ring, const BandEncoding& encoding) {
  prctl(PR_SET_TIMERSLACK, kEncoderTimerSlackNanoseconds);
  while (ring.decoded.load(std::memory_order_acquire) != kRefused &&
         ring.taken.load(std::memory_order_relaxed) < ring.batches) {
    if (!EncodeNextBatch(ring, encoding)) LookAgainShortly();
  }
}

// Decodes every batch on this thread while the encoding thread encodes
// them, then helps it finish. false if the picture was refused.
bool DecodeBandsIntoRing(BandRing& ring, PictureReader& reader, const BandEncoding& encoding, size_t rows,
                         std::string& refusal) {
  for (int32_t k = 0; k < ring.batches; ++k) {
    while (ring.free_for[k % ring.slots].load(std::memory_order_acquire) < k) {
      if (!EncodeNextBatch(ring, encoding)) LookAgainShortly();
    }
    if (!ReadPictureRows(reader, SlotOf(ring, k), rows * static_cast<size_t>(BandsInBatch(ring, k)), refusal)) {
      ring.decoded.store(kRefused, std::memory_order_release);
      return false;
    }
    ring.decoded.store(k + 1, std::memory_order_release);
  }
  while (ring.encoded.load(std::memory_order_acquire) < ring.batches) {
    if (!EncodeNextBatch(ring, encoding)) LookAgainShortly();
  }
  return true;
}

// Every band through one slot, decoded and encoded in turn.
bool ConvertBandsInTurn(PictureReader& reader, size_t rows, int32_t bands, const BandEncoding& encoding,
                        size_t& position, std::string& refusal) {
  for (int32_t b = 0; b < bands; ++b) {
    if (!ReadPictureRows(reader, band_area, rows, refusal)) return false;
    position = EncodeBand(encoding, band_area, position);
  }
  return true;
}

// The processors this thread may run on but isn't running on now; false if
// there are none.
bool FindOtherProcessors(cpu_set_t& processors) {
  CPU_ZERO(&processors);
  int current = sched_getcpu();
  if (current < 0 || sched_getaffinity(0, sizeof processors, &processors) != 0) return false;
  CPU_CLR(current, &processors);
  return CPU_COUNT(&processors) > 0;
}

// Two threads where the picture has a million pixels or more, in two
// batches or more of which two fit in the band area; one otherwise (a
// smaller picture's encoding takes less than starting a thread), or if no
// thread can be started. The output is the same either way.
bool ConvertBands(PictureReader& reader, size_t rows, int32_t bands, const BandEncoding& encoding, size_t& position,
                  std::string& refusal) {
  const size_t band_bytes = encoding.width * rows;
  if (band_bytes * static_cast<size_t>(bands) < kPixelsForTwoThreads) {
    return ConvertBandsInTurn(reader, rows, bands, encoding, position, refusal);
  }
  const size_t bands_per_batch = band_bytes >= kBatchBytes ? 1 : kBatchBytes / band_bytes;
  const size_t batch_bytes = band_bytes * bands_per_batch;
  const size_t batches = (static_cast<size_t>(bands) + bands_per_batch - 1) / bands_per_batch;
  size_t slots = kMaxBandBytes / batch_bytes;
  if (slots > kMaxRingSlots) slots = kMaxRingSlots;
  if (slots > batches) slots = batches;
  if (slots < 2) return ConvertBandsInTurn(reader, rows, bands, encoding, position, refusal);

  BandRing ring;
  ring.slot_area = band_area;
  ring.slot_bytes = (batch_bytes + kDecodeSlack + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
  ring.slots = static_cast<int32_t>(slots);
  ring.batches = static_cast<int32_t>(batches);
  ring.bands_per_batch = static_cast<int32_t>(bands_per_batch);
  ring.bands = bands;
  const size_t band_tiles = encoding.width / static_cast<size_t>(encoding.tile_size);
  ring.batch_stride = bands_per_batch * band_tiles * static_cast<size_t>(TileStride(encoding.tile_size));
  ring.start = position;
  for (size_t s = 0; s < slots; ++s) ring.free_for[s].store(static_cast<int32_t>(s));
  cpu_set_t other_processors;
  if (!FindOtherProcessors(other_processors)) return ConvertBandsInTurn(reader, rows, bands, encoding, position, refusal);
  std::thread encoder;
  try {
    encoder = std::thread(EncodeBandsFromRing, std::ref(ring), std::cref(encoding));
  } catch (const std::system_error&) {
    return ConvertBandsInTurn(reader, rows, bands, encoding, position, refusal);
  }
  // A new thread starts on its parent's processor, and the system moves it
  // only after milliseconds, most of a run: until then the two threads would
  // take turns. A hint; if it is refused they still do.
  pthread_setaffinity_np(encoder.native_handle(), sizeof other_processors, &other_processors);
  bool decoded = DecodeBandsIntoRing(ring, reader, encoding, rows, refusal);
  encoder.join();
  if (!decoded) return false;
  position += static_cast<size_t>(bands) * band_tiles * static_cast<size_t>(TileStride(encoding.tile_size));
  return true;
}

}  // namespace

bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, RomImageSet& roms,
                    PictureInfo& info, std::string& refusal, bool both_halves) {
  ByteSource source;
  TileConversion conversion;
  if (!StartTileConversionOfFile(infile, source, tile_size, offset, both_halves, conversion, refusal) ||
      !FinishTileConversion(conversion, roms, refusal)) {
    return false;
  }
  info = conversion.info;
  offset = conversion.next_offset;
  return true;
}

bool StartTileConversionOfFile(const char* infile, ByteSource& source, int32_t tile_size, int32_t offset,
                               bool both_halves, TileConversion& conversion, std::string& refusal) {
  if (!CheckTileSize(tile_size, refusal) || !CheckHalves(tile_size, both_halves, refusal)) return false;
  if (OpenFileSource(infile, source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to open %s: %s.\n", infile, std::strerror(source.error));
    return false;
  }
  return StartTileConversion(source, infile, tile_size, offset, both_halves, conversion, refusal);
}

bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        RomImageSet& roms, PictureInfo& info, std::string& refusal, bool both_halves) {
  TileConversion conversion;
  if (!StartTileConversion(source, name, tile_size, offset, both_halves, conversion, refusal) ||
      !FinishTileConversion(conversion, roms, refusal)) {
    return false;
  }
  info = conversion.info;
  offset = conversion.next_offset;
  return true;
}

bool StartTileConversion(ByteSource& source, const char* name, int32_t tile_size, int32_t offset, bool both_halves,
                         TileConversion& conversion, std::string& refusal) {
  if (!CheckTileSize(tile_size, refusal) || !CheckHalves(tile_size, both_halves, refusal)) return false;
  if (!OpenPictureReader(source, name, conversion.reader, conversion.info, refusal) ||
      !CheckPictureFits(conversion.info, name, tile_size, offset, refusal)) {
    return false;
  }
  const PictureInfo& info = conversion.info;
  const int64_t tiles = static_cast<int64_t>(info.PictureWidth / tile_size) * (info.PictureHeight / tile_size);
  conversion.tile_size = tile_size;
  conversion.offset = offset;
  conversion.next_offset = static_cast<int32_t>(offset + tiles * TileStride(tile_size));
  conversion.both_halves = both_halves;
  return true;
}

RomImageChange TilesChange(const TileConversion& conversion) {
  RomImageChange change;
  change.begin = static_cast<size_t>(conversion.offset);
  change.end = static_cast<size_t>(conversion.next_offset);
  const bool left_halves = conversion.tile_size != 8 || conversion.both_halves;
  change.written[0] = change.written[2] = true;
  change.written[1] = change.written[3] = left_halves;
  return change;
}

bool FinishTileConversion(TileConversion& conversion, RomImageSet& roms, std::string& refusal) {
  const int32_t tile_size = conversion.tile_size;
  const BandEncoding encoding = {static_cast<size_t>(conversion.info.PictureWidth), tile_size, conversion.both_halves,
                                 &roms};
  size_t position = static_cast<size_t>(conversion.offset);
  return ConvertBands(conversion.reader, static_cast<size_t>(tile_size), conversion.info.PictureHeight / tile_size,
                      encoding, position, refusal);
}
