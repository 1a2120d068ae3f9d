#include "common/json_place.h"

#include <nlohmann/json.hpp>

#include "common/console.h"

namespace {

// Takes every value and keeps the place of the first error: nlohmann-json
// tells it only to a SAX reader when it runs without exceptions.
struct ErrorPlaceReader {
  size_t error_byte = 0;  // nlohmann's count: the byte after the one read last
  bool failed = false;
  using Json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(size_t) { return true; }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(size_t byte, const std::string&, const nlohmann::detail::exception&) {
    failed = true;
    error_byte = byte;
    return false;
  }
};

}  // namespace

std::string TextPlace(const uint8_t* text, size_t size, size_t byte) {
  if (byte > size) byte = size;
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((text[i] & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
      ++column;
    }
  }
  return FormatText("line %zu, column %zu", line, column);
}

std::string JsonErrorPlace(const uint8_t* text, size_t size) {
  ErrorPlaceReader reader;
  nlohmann::json::sax_parse(text, text + size, &reader, nlohmann::json::input_format_t::json, true);
  if (!reader.failed) return "";
  return TextPlace(text, size, reader.error_byte > 0 ? reader.error_byte - 1 : 0);
}
