/*
 * Reads the colour and palette-fitting options and turns RGBA pixels into the values that later
 * steps work on. TakeColourOptions fills the ColourOptions that both pixel functions read, while
 * TakeFitOptions gets the palette base and the palette-rows choice as plain arguments, so those
 * have to be known first. KeysFromRgba gives board colour keys and FitPixelsFromRgba keeps the
 * full 24-bit colour, but they share one rule for transparency: alpha below 128, or an exact match
 * with the chosen colour.
 */
#include "cutter/colour_options.h"

#include "board/palette_word.h"
#include "common/console.h"
#include "common/options.h"

namespace {

bool ParseHexColour(const char* text, uint32_t& colour, std::string& refusal) {
  const char* digits = text[0] == '#' ? text + 1 : text;
  colour = 0;
  size_t count = 0;
  for (; digits[count] != '\0'; ++count) {
    const char c = digits[count];
    uint32_t value;
    if (c >= '0' && c <= '9') {
      value = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // Each digit moves the earlier ones up four bits, so "#FF8000" gives 0xFF8000. Longer input
    // pushes high bits out, but the count of 6 below refuses it anyway.
    colour = colour << 4 | value;
  }
  if (count == 6 && digits[count] == '\0') return true;
  refusal = FormatText("--transparent must be a colour of six hex digits RRGGBB, not \"%s\".\n", text);
  return false;
}

}  // namespace

bool TakeColourOptions(const char* palette_base, const char* no_flip, const char* transparent,
                       const char* palette_rows, ColourOptions& options, std::string& refusal) {
  if (palette_base != nullptr) {
    int32_t base = 0;
    if (!ParseOptionNumber("palette-base", palette_base, 0, 31, base, refusal)) return false;
    options.palette_base = static_cast<uint32_t>(base);
  }
  // For the two switches only a null pointer means not given; the text isn't looked at.
  options.allow_flips = no_flip == nullptr;
  options.palette_rows = palette_rows != nullptr;
  if (transparent != nullptr) {
    if (!ParseHexColour(transparent, options.transparent_colour, refusal)) return false;
    options.has_transparent_colour = true;
    if (options.palette_rows) {
      refusal = "--transparent and --palette-rows don't go together: with palette rows pen 15 is transparent.\n";
      return false;
    }
  }
  return true;
}

bool TakeFitOptions(const char* fit, const char* dither, bool palette_rows, uint32_t palette_base, const char* redrawn,
                    const char* owner, FitOptions& options, std::string& refusal) {
  if (fit == nullptr) {
    // With neither option given, options stays as the caller set it.
    if (dither == nullptr) return true;
    refusal = FormatText("--dither goes with --fit: it tells how a %s redrawn in fitted palettes places its colours.\n",
                         redrawn);
    return false;
  }
  if (palette_rows) {
    refusal = "--fit and --palette-rows don't go together: with palette rows the picture's own palettes are used.\n";
    return false;
  }
  int32_t palettes = 0;
  if (!ParseOptionNumber("fit", fit, 1, static_cast<int32_t>(kMaxFitPalettes), palettes, refusal)) return false;
  // palette_base must not be above kMaxFitPalettes, or this unsigned subtraction wraps and the
  // limit is lost.
  const uint32_t room = kMaxFitPalettes - palette_base;
  if (static_cast<uint32_t>(palettes) > room) {
    refusal = FormatText("--fit %d asks for more palettes than %s from --palette-base %u, %u.\n", palettes,
                         owner, palette_base, room);
    return false;
  }
  options.palettes = static_cast<uint32_t>(palettes);
  if (dither != nullptr) {
    // choice indexes both arrays, so a new word needs its FitDither at the same place; "ordered"
    // at index 1 goes with kOrdered.
    static constexpr const char* kDithers[] = {"none", "ordered", "diffusion", nullptr};
    static constexpr FitDither kDitherChoices[] = {FitDither::kNone, FitDither::kOrdered, FitDither::kDiffusion};
    size_t choice = 0;
    if (!ParseOptionChoice("dither", dither, kDithers, choice, refusal)) return false;
    options.dither = kDitherChoices[choice];
  }
  return true;
}

void KeysFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint16_t* keys) {
  const uint32_t transparent = options.transparent_colour;
  if (!options.has_transparent_colour) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = rgba + 4 * i;
      const uint32_t key = NearestBoardColour(p[0], p[1], p[2]);
      keys[i] = static_cast<uint16_t>(p[3] < 128 ? kTransparentKey : key);
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + 4 * i;
    const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    const uint32_t key = NearestBoardColour(p[0], p[1], p[2]);
    // The picture's own RGB is compared, not the board key, so a near shade that rounds to the
    // same key stays opaque.
    keys[i] = static_cast<uint16_t>(p[3] < 128 || rgb == transparent ? kTransparentKey : key);
  }
}

void FitPixelsFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint32_t* pixels) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + 4 * i;
    const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    pixels[i] = p[3] < 128 || (options.has_transparent_colour && rgb == options.transparent_colour) ? kFitTransparent
                                                                                                     : rgb;
  }
}
