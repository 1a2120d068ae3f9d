// Aseprite's JSON, read with nlohmann-json without exceptions: every value's
// type is checked before it is taken. ordered_json keeps the hash form's
// frames in the file's order.
#include "sprite_cutter/aseprite_sheet.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "common/console.h"
#include "common/json_place.h"

namespace {

using Json = nlohmann::ordered_json;

// Gives nullptr both for a missing key and for a value that isn't an object, so callers can look
// inside any value without checking its type first. The pointer leads into the parsed document and
// holds only as long as that does.
const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The reason may quote frame keys, tag names and directions from the file, hence PrintableText
// around it.
std::string Invalid(const char* name, const std::string& why) {
  return FormatText("%s is not a valid Aseprite sprite-sheet description: %s.\n", name, PrintableText(why).c_str());
}

// Takes only numbers written as integers: 16 passes, 16.0 is a floating-point value to the parser
// and fails. The result lies between least and INT32_MAX, so callers can narrow it to 32 bits
// without loss. On false, value may have been changed already.
bool Whole(const Json& object, const char* key, int64_t least, int64_t& value) {
  const Json* found = Member(object, key);
  if (found == nullptr || !found->is_number_integer()) return false;
  value = found->get<int64_t>();
  return value >= least && value <= INT32_MAX;
}

struct Rectangle {
  int64_t x = 0, y = 0, w = 0, h = 0;
};

// with_place is false for a size without x and y, such as "sourceSize". The place may be negative,
// the width and height may be zero but not less.
bool TakeRectangle(const Json& holder, const char* key, bool with_place, Rectangle& r) {
  const Json* found = Member(holder, key);
  if (found == nullptr) return false;
  if (with_place && (!Whole(*found, "x", INT32_MIN, r.x) || !Whole(*found, "y", INT32_MIN, r.y))) return false;
  return Whole(*found, "w", 0, r.w) && Whole(*found, "h", 0, r.h);
}

bool TakeFrame(const Json& entry, const std::string& label, const char* name, SpriteFrame& frame, std::string& refusal) {
  if (!entry.is_object()) {
    refusal = Invalid(name, "frame " + label + " is not an object");
    return false;
  }
  const Json* rotated = Member(entry, "rotated");
  // Only a true boolean refuses the frame; a missing "rotated" or one of another type counts as
  // not rotated.
  if (rotated != nullptr && rotated->is_boolean() && rotated->get<bool>()) {
    refusal = FormatText("Frame %s of %s is rotated; SpriteCut reads frames as they stand in the sheet.\n",
                         PrintableText(label).c_str(), name);
    return false;
  }
  Rectangle r;
  if (!TakeRectangle(entry, "frame", true, r)) {
    refusal = Invalid(name, "frame " + label + " has no \"frame\" rectangle of whole numbers x, y, w, h");
    return false;
  }
  frame.x = static_cast<int32_t>(r.x), frame.y = static_cast<int32_t>(r.y);
  frame.width = static_cast<int32_t>(r.w), frame.height = static_cast<int32_t>(r.h);
  Rectangle placed;
  // Optional: without it the frame keeps its default source_x and source_y. "sourceSize" is
  // checked only alongside it, and its numbers aren't kept.
  if (Member(entry, "spriteSourceSize") != nullptr) {
    Rectangle source;
    if (!TakeRectangle(entry, "spriteSourceSize", true, placed) ||
        (Member(entry, "sourceSize") != nullptr && !TakeRectangle(entry, "sourceSize", false, source))) {
      refusal = Invalid(name, "frame " + label + " has a \"spriteSourceSize\" or \"sourceSize\" that is not whole numbers");
      return false;
    }
    if (placed.x < -32768 || placed.y < -32768 || placed.x > 32767 || placed.y > 32767) {
      refusal = Invalid(name, "frame " + label + " is placed outside -32768 to 32767");
      return false;
    }
    frame.source_x = static_cast<int32_t>(placed.x), frame.source_y = static_cast<int32_t>(placed.y);
  }
  const Json* duration = Member(entry, "duration");
  if (duration != nullptr) {
    // The upper bound keeps the conversion to int64_t below in range. Adding 0.5 there rounds to
    // the nearest millisecond, so 16.7 becomes 17; a frame without a duration keeps its default.
    if (!duration->is_number() || duration->get<double>() < 0 || duration->get<double>() > 1e9) {
      refusal = Invalid(name, "frame " + label + " has a \"duration\" that is not a number of ms");
      return false;
    }
    frame.duration = DurationInVideoFrames(static_cast<int64_t>(duration->get<double>() + 0.5));
  }
  return true;
}

// A sheet without "frameTags" is fine and leaves tags empty. A tag's range includes both ends, so
// in a sheet of 4 frames the highest "to" is 3, and from = to is a tag of one frame.
bool TakeTags(const Json& meta, const char* name, size_t frames, std::vector<SpriteTag>& tags, std::string& refusal) {
  const Json* list = Member(meta, "frameTags");
  if (list == nullptr) return true;
  if (!list->is_array()) {
    refusal = Invalid(name, "\"frameTags\" is not an array");
    return false;
  }
  for (const Json& tag : *list) {
    const Json* tag_name = Member(tag, "name");
    const Json* direction = Member(tag, "direction");
    int64_t from = 0, to = 0;
    if (tag_name == nullptr || !tag_name->is_string() || !Whole(tag, "from", 0, from) || !Whole(tag, "to", 0, to)) {
      refusal = Invalid(name, "a frame tag has no name, from or to");
      return false;
    }
    SpriteTag taken;
    taken.name = tag_name->get<std::string>();
    // A missing direction, or one that isn't a string, counts as "forward"; a string must be one
    // of the four names checked below.
    taken.direction = direction != nullptr && direction->is_string() ? direction->get<std::string>() : "forward";
    if (from > to || static_cast<uint64_t>(to) >= frames) {
      refusal = Invalid(name, "tag \"" + taken.name + "\" runs from frame " + std::to_string(from) + " to " +
                                  std::to_string(to) + ", outside its " + std::to_string(frames) + " frames");
      return false;
    }
    if (taken.direction != "forward" && taken.direction != "reverse" && taken.direction != "pingpong" &&
        taken.direction != "pingpong_reverse") {
      refusal = Invalid(name, "tag \"" + taken.name + "\" has the direction \"" + taken.direction + "\"");
      return false;
    }
    taken.from = static_cast<uint32_t>(from), taken.to = static_cast<uint32_t>(to);
    tags.push_back(std::move(taken));
  }
  return true;
}

// The slice named "origin": each key sets the origin from its frame on.
bool TakeOrigin(const Json& meta, const char* name, std::vector<SpriteFrame>& frames, std::string& refusal) {
  const Json* slices = Member(meta, "slices");
  if (slices == nullptr || !slices->is_array()) return true;
  for (const Json& slice : *slices) {
    const Json* slice_name = Member(slice, "name");
    if (slice_name == nullptr || !slice_name->is_string() || slice_name->get<std::string>() != "origin") continue;
    const Json* keys = Member(slice, "keys");
    if (keys == nullptr || !keys->is_array()) {
      refusal = Invalid(name, "the slice \"origin\" has no keys");
      return false;
    }
    // Each key overwrites the origin up to the last frame, so the keys count in the order they are
    // listed. With keys at frames 0 and 5, the second replaces the first from frame 5 on. Frames
    // before the first key keep the origin ReadAsepriteSheet gave them, and a key past the last
    // frame changes nothing.
    for (const Json& key : *keys) {
      int64_t from = 0;
      Rectangle bounds, pivot;
      const Json* pivot_json = Member(key, "pivot");
      if (!Whole(key, "frame", 0, from) || !TakeRectangle(key, "bounds", true, bounds) || pivot_json == nullptr ||
          !Whole(*pivot_json, "x", INT32_MIN, pivot.x) || !Whole(*pivot_json, "y", INT32_MIN, pivot.y)) {
        refusal = Invalid(name, "a key of the slice \"origin\" has no frame, bounds or pivot");
        return false;
      }
      // The pivot counts from the corner of the slice's bounds: bounds at 10, 20 with a pivot of
      // 8, 15 put the origin at 18, 35. The sums are 64-bit, so they can't overflow before the
      // range check.
      const int64_t x = bounds.x + pivot.x, y = bounds.y + pivot.y;
      if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        refusal = Invalid(name, "the slice \"origin\" lies outside -32768 to 32767");
        return false;
      }
      for (size_t f = static_cast<size_t>(from); f < frames.size(); ++f) {
        frames[f].origin_x = static_cast<int32_t>(x), frames[f].origin_y = static_cast<int32_t>(y);
      }
    }
    // Only the first slice named "origin" counts; later ones of that name aren't looked at.
    return true;
  }
  return true;
}

}  // namespace

// The sheet should come in empty: frames and tags are appended, and the tags are checked against
// the total number of frames. origin_x and origin_y apply to each frame that no "origin" slice
// covers.
bool ReadAsepriteSheet(const uint8_t* text, size_t size, const char* name, int32_t origin_x, int32_t origin_y,
                       AsepriteSheet& sheet, std::string& refusal) {
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value that must
  // be tested before use.
  const Json document = Json::parse(text, text + size, nullptr, false);
  if (document.is_discarded()) {
    refusal = Invalid(name, "it is not well-formed JSON (" + JsonErrorPlace(text, size) + ")");
    return false;
  }
  const Json* frames = Member(document, "frames");
  if (frames == nullptr || !(frames->is_object() || frames->is_array())) {
    refusal = Invalid(name, "it has no \"frames\" hash or array");
    return false;
  }
  size_t index = 0;
  for (auto it = frames->begin(); it != frames->end(); ++it, ++index) {
    SpriteFrame frame;
    frame.origin_x = origin_x, frame.origin_y = origin_y;
    std::string label = std::to_string(index);
    // Only the hash form has keys; asking an array's iterator for one is an error in the library.
    // The label then reads like 3 ("walk 3.png"), in an array just 3.
    if (frames->is_object()) label += " (\"" + it.key() + "\")";
    if (!TakeFrame(*it, label, name, frame, refusal)) return false;
    sheet.frames.push_back(frame);
  }
  if (sheet.frames.size() > 65535) {
    refusal = Invalid(name, "it has " + std::to_string(sheet.frames.size()) + " frames; the Frames file holds 65535");
    return false;
  }
  const Json* meta = Member(document, "meta");
  if (meta == nullptr) return true;
  // Runs after the frames are read, because TakeTags needs their number and TakeOrigin writes into
  // them. If the tags are refused, the origin isn't looked at.
  return TakeTags(*meta, name, sheet.frames.size(), sheet.tags, refusal) && TakeOrigin(*meta, name, sheet.frames, refusal);
}
