/*
 * Turns the text of a layer's cells into the exact number of 32-bit tile IDs that the caller's
 * size calls for. DecodeLayerText picks the path: CSV goes through ParseCsv alone, while base64
 * goes through DecodeBase64 and then, by the named compression, a plain copy, Inflate or Unzstd.
 * Both decompressors write straight into the GID vector and report how many bytes came out, which
 * is then compared with the size wanted. CheckLayerSize has to pass before the cell count is used
 * here, since memory is reserved from that count unchecked. Failures come back as false with a
 * finished message in refusal, and the output vector may then be partly filled.
 */
#include "map_converter/tiled_layer_data.h"

#include <bit>
#include <cstring>
#include <zlib.h>
#include <zstd.h>

#include "common/console.h"

// Decoded bytes are written over the uint32_t GIDs without swapping: the bytes 03 00 00 40 must
// read back as 0x40000003.
static_assert(std::endian::native == std::endian::little, "tile IDs are stored little-endian");

namespace {

// The -1 for other bytes matters: DecodeBase64 finds them by the sign bit, which none of the
// values 0 to 63 has.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Each byte's base64 value, -1 for bytes that aren't base64 characters.
struct Base64Table {
  // Signed, so that -1 stays negative when it widens to int; indexed by unsigned char, so bytes of
  // 128 and up stay in range.
  int8_t value[256];
};
Base64Table MakeBase64Table() {
  Base64Table table;
  for (int c = 0; c < 256; ++c) table.value[c] = static_cast<int8_t>(Base64Value(static_cast<unsigned char>(c)));
  return table;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// zlib or gzip (compression, whichever the header says) of the layer data
// where names. Fills out with up to size bytes; got counts them, size + 1
// when the data hold more. False when the data don't inflate, with the
// refusal: "The zlib data of F do not inflate: reason."
bool Inflate(const std::vector<uint8_t>& packed, const char* compression, const std::string& where, uint8_t* out,
             size_t size, size_t& got, std::string& refusal) {
  z_stream stream{};
  // 15 is the largest window, which takes streams made with any smaller one; adding 32 makes zlib
  // detect a zlib or gzip header by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {
    refusal = FormatText("The %s data of %s do not inflate: zlib could not start.\n", compression, where.c_str());
    return false;
  }
  // zlib declares its input pointer non-const but doesn't write through it.
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  uint8_t spare;  // one byte of room past the cells shows data that hold more
  got = 0;
  int result;
  while (true) {
    // Once the cells are full the loop still runs, into the spare byte: the stream needs another
    // call to reach its end and have its checksum verified, or else it produces a byte too many.
    const bool in_cells = got < size;
    stream.next_out = in_cells ? out + got : &spare;
    // avail_out is a 32-bit count, so room is offered in pieces of at most 1 GiB.
    stream.avail_out = in_cells ? static_cast<uInt>(size - got < (1u << 30) ? size - got : (1u << 30)) : 1;
    // The growth of total_out gives the bytes of this call, whichever of the two buffers they went
    // to.
    const uLong before = stream.total_out;
    result = inflate(&stream, Z_NO_FLUSH);
    got += stream.total_out - before;
    // Z_OK is the one result that goes on; it means progress was made, so the loop can't spin on
    // exhausted input.
    if (result == Z_STREAM_END || got > size || result != Z_OK) break;
  }
  const bool inflated = result == Z_STREAM_END || got > size;
  if (!inflated) {
    // There is room for output in each call, so Z_BUF_ERROR can only mean that the input ran out
    // before the stream's end.
    const char* reason = result == Z_BUF_ERROR ? "the compressed data end early" : (stream.msg ? stream.msg : "bad data");
    refusal = FormatText("The %s data of %s do not inflate: %s.\n", compression, where.c_str(), reason);
  }
  inflateEnd(&stream);
  return inflated;
}

// The same for zstd: "The zstd data of F do not decompress: reason."
bool Unzstd(const std::vector<uint8_t>& packed, const std::string& where, uint8_t* out, size_t size, size_t& got,
            std::string& refusal) {
  const char* reason = nullptr;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  if (context == nullptr) {
    refusal = FormatText("The zstd data of %s do not decompress: zstd could not start.\n", where.c_str());
    return false;
  }
  ZSTD_inBuffer in = {packed.data(), packed.size(), 0};
  uint8_t spare;
  got = 0;
  // Starts nonzero so that empty input still enters the loop and is refused as ending early,
  // instead of passing as zero bytes.
  size_t result = 1;
  bool failed = false;
  // result is 0 when a frame is complete and flushed. Input left after that starts another frame,
  // whose output follows on, so both conditions must hold before the loop ends.
  while (!failed && got <= size && (in.pos < in.size || result != 0)) {
    ZSTD_outBuffer output = got < size ? ZSTD_outBuffer{out + got, size - got, 0} : ZSTD_outBuffer{&spare, 1, 0};
    result = ZSTD_decompressStream(context, &output, &in);
    if (ZSTD_isError(result)) {
      reason = ZSTD_getErrorName(result);
      failed = true;
      break;
    }
    got += output.pos;
    // No output, no input left and a frame still open: another call could change nothing, so this
    // is where a cut-off stream stops the loop.
    if (output.pos == 0 && in.pos == in.size && result != 0) {
      reason = "the compressed data end early";
      failed = true;
    }
  }
  ZSTD_freeDCtx(context);
  if (failed) refusal = FormatText("The zstd data of %s do not decompress: %s.\n", where.c_str(), reason);
  return !failed;
}

// Reads decimal IDs with white space around them and a comma between them. A trailing comma is
// accepted, but an empty field as in "1,,2" is refused because it has no digits.
bool ParseCsv(const char* text, size_t length, int64_t cells, const std::string& where, std::vector<uint32_t>& gids,
              std::string& refusal) {
  gids.clear();
  gids.reserve(static_cast<size_t>(cells));
  size_t at = 0;
  while (true) {
    while (at < length && IsSpace(text[at])) ++at;
    if (at == length) break;
    uint64_t value = 0;
    size_t digits = 0;
    // Stopping as soon as value passes 32 bits keeps the next multiplication far from overflowing
    // 64 bits, however many digits follow.
    while (at < length && text[at] >= '0' && text[at] <= '9' && value <= 0xFFFFFFFFu) {
      value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || value > 0xFFFFFFFFu) {
      refusal = FormatText("The CSV data of %s hold something other than tile IDs.\n", where.c_str());
      return false;
    }
    // Checked before the push, so surplus text can't grow the vector past the cells reserved;
    // cells + 1 makes the message say "more than".
    if (static_cast<int64_t>(gids.size()) == cells) {
      refusal = WrongCellCount(where, cells + 1, cells);
      return false;
    }
    gids.push_back(static_cast<uint32_t>(value));
    while (at < length && IsSpace(text[at])) ++at;
    if (at < length && text[at] == ',') ++at;
    else if (at < length) {
      refusal = FormatText("The CSV data of %s hold something other than tile IDs.\n", where.c_str());
      return false;
    }
  }
  if (static_cast<int64_t>(gids.size()) != cells) {
    refusal = WrongCellCount(where, static_cast<int64_t>(gids.size()), cells);
    return false;
  }
  return true;
}

}  // namespace

bool DecodeBase64(const char* text, size_t length, std::vector<uint8_t>& bytes) {
  static const Base64Table table = MakeBase64Table();
  // Room for all whole groups and a partial one: 7 characters reserve 6 bytes and decode to 5. The
  // writes below rely on this bound and don't check it.
  bytes.resize(length / 4 * 3 + 3);
  uint8_t* out = bytes.data();
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  uint32_t group = 0;
  int in_group = 0;
  size_t padding = 0;
  size_t i = 0;
  while (i < length) {
    // Whole groups of four base64 characters, as long lines of them come.
    if (in_group == 0 && padding == 0) {
      while (i + 4 <= length) {
        const int a = table.value[in[i]], b = table.value[in[i + 1]], c = table.value[in[i + 2]],
                  d = table.value[in[i + 3]];
        // One negative value makes the OR negative, so a single test covers all four characters.
        // The slow path below then takes the odd one, and this loop resumes once a group is
        // complete again.
        if ((a | b | c | d) < 0) break;
        const uint32_t whole = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
        out[0] = static_cast<uint8_t>(whole >> 16), out[1] = static_cast<uint8_t>(whole >> 8),
        out[2] = static_cast<uint8_t>(whole);
        out += 3;
        i += 4;
      }
      // The slow path reads a character unconditionally, so it must not be entered at the end.
      if (i == length) break;
    }
    const unsigned char c = in[i++];
    if (IsSpace(static_cast<char>(c))) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = table.value[c];
    if (value < 0 || padding > 0) return false;  // nothing but white space after padding
    group = group << 6 | static_cast<uint32_t>(value);
    if (++in_group == 4) {
      out[0] = static_cast<uint8_t>(group >> 16), out[1] = static_cast<uint8_t>(group >> 8),
      out[2] = static_cast<uint8_t>(group);
      out += 3;
      group = 0;
      in_group = 0;
    }
  }
  // A single leftover character carries only 6 bits, too few for a byte.
  if (in_group == 1 || padding > 2) return false;
  // Two characters hold 12 bits, of which the low 4 are dropped: "QQ" gives 16 << 6 | 16 = 1040,
  // and 1040 >> 4 = 65, "A".
  if (in_group == 2) *out++ = static_cast<uint8_t>(group >> 4);
  if (in_group == 3) {
    out[0] = static_cast<uint8_t>(group >> 10), out[1] = static_cast<uint8_t>(group >> 2);
    out += 2;
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return true;
}

// Callers that stop counting at the first surplus cell pass wanted + 1, so the exact number isn't
// known: got 5 of 4 prints "more than 4 cells", got 3 prints "3 cells".
std::string WrongCellCount(const std::string& where, int64_t got, int64_t wanted) {
  return FormatText("The data of %s hold %s%lld cells, not the %lld of its size.\n", where.c_str(),
                    got > wanted ? "more than " : "", static_cast<long long>(got > wanted ? wanted : got),
                    static_cast<long long>(wanted));
}

bool CheckLayerSize(int64_t width, int64_t height, const char* name, std::string& refusal) {
  if (width < 0 || height < 0) {
    refusal = FormatText("Map file %s has a negative size (%lld x %lld cells).\n", name,
                         static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  // Both below 2^32 here or the product is checked against the limit first.
  if (width > kMaxTiledCells || height > kMaxTiledCells || width * height > kMaxTiledCells) {
    refusal = FormatText("Map file %s has %lld x %lld cells, more than the 1048576 the converter holds.\n", name,
                         static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  return true;
}

bool DecodeLayerText(const char* encoding, const char* compression, const char* text, size_t length,
                     int64_t cells, const std::string& where, std::vector<uint32_t>& gids, std::string& refusal) {
  if (std::strcmp(encoding, "csv") == 0) return ParseCsv(text, length, cells, where, gids, refusal);
  if (std::strcmp(encoding, "base64") != 0) {
    refusal = FormatText("The data of %s use the encoding \"%s\", which Tiled does not write.\n", where.c_str(), encoding);
    return false;
  }
  std::vector<uint8_t> packed;
  if (!DecodeBase64(text, length, packed)) {
    refusal = FormatText("The data of %s are not valid base64.\n", where.c_str());
    return false;
  }
  // The GIDs are little-endian, as this machine's words are: the data go
  // straight into them.
  const size_t size = static_cast<size_t>(cells) * 4;
  gids.resize(static_cast<size_t>(cells));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(gids.data());
  size_t got = 0;
  if (compression[0] == '\0') {
    got = packed.size();
    // An empty layer may have null data pointers, which memcpy must not be given even for zero
    // bytes.
    if (got == size && size > 0) std::memcpy(bytes, packed.data(), size);
  } else if (std::strcmp(compression, "zlib") == 0 || std::strcmp(compression, "gzip") == 0) {
    if (!Inflate(packed, compression, where, bytes, size, got, refusal)) return false;
  } else if (std::strcmp(compression, "zstd") == 0) {
    if (!Unzstd(packed, where, bytes, size, got, refusal)) return false;
  } else {
    refusal = FormatText("The data of %s use the compression \"%s\", which is not read.\n", where.c_str(), compression);
    return false;
  }
  if (got != size) {
    if (got % 4 != 0) {
      refusal = FormatText("The data of %s hold %zu bytes, not a whole number of 4-byte tile IDs.\n", where.c_str(), got);
    } else {
      refusal = WrongCellCount(where, static_cast<int64_t>(got / 4), cells);
    }
    return false;
  }
  return true;
}
