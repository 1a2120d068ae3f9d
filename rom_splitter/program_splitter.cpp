/*
 * Deals the bytes of an image out to two buffers by the parity of their position.
 */
#include "rom_splitter/program_splitter.h"

void SplitOddEven(const uint8_t* image, size_t size, uint8_t* odd, uint8_t* even) {
  size_t pairs = size / 2;
  for (size_t k = 0; k < pairs; ++k) {
    even[k] = image[2 * k];
    odd[k] = image[2 * k + 1];
  }
  // With 5 bytes, pairs is 2 and image[4] becomes even[2].
  if (size % 2 != 0) even[pairs] = image[size - 1];
}
