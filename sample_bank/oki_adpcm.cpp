/*
 * Holds the step sizes and decodes packed phrases through PlayNibble, one state running through
 * the whole phrase.
 */
#include "sample_bank/oki_adpcm.h"

const int16_t kOkiSteps[kStepCount] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,  55,  60,  66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};

void PlayPhraseBytes(const uint8_t* bytes, size_t size, int16_t* samples) {
  OkiState state;
  for (size_t i = 0; i < size; ++i) {
    // High nibble first: from a fresh state 0x7F gives 30, then 30 - 63 = -33.
    samples[2 * i] = static_cast<int16_t>(PlayNibble(state, bytes[i] >> 4));
    samples[2 * i + 1] = static_cast<int16_t>(PlayNibble(state, bytes[i] & 15u));
  }
}
