// Pictures written by real PCX writers (see fixtures/make_pcx_fixtures.sh),
// each checked against the picture that was handed to the writer.
#include <gtest/gtest.h>

#include <memory>

#include "tests/whole_picture.h"
#include "tests/test_support.h"

namespace {

// Both names are bare: the test puts the pcx folder before them and .ppm or .pcx after them.
// Several writers share one truth, so truth_13x5_16 checks the planar and the packed form of the
// same picture.
struct FixtureCase {
  const char* pcx;
  const char* truth;
  int colours;  // 16 or 256
};

TEST(PcxFixtures, DecodeToThePicturesTheirWritersWereGiven) {
  // The 13x5 pictures cover a width that does not fill whole bytes: at 1 bit a pixel, 13 pixels
  // take 2 bytes a plane line and leave 3 bits that must not turn into pixels.
  const FixtureCase cases[] = {
      {"ppmtopcx_planar_8x16", "truth_8x16_16", 16},
      {"ppmtopcx_planar_24x16", "truth_24x16_16", 16},
      {"ppmtopcx_planar_40x16", "truth_40x16_16", 16},
      {"ppmtopcx_planar_320x200", "truth_320x200_16", 16},
      {"ppmtopcx_planar_512x16", "truth_512x16_16", 16},
      {"ppmtopcx_planar_13x5", "truth_13x5_16", 16},
      {"ppmtopcx_packed_8x16", "truth_8x16_16", 16},
      {"ppmtopcx_packed_24x16", "truth_24x16_16", 16},
      {"ppmtopcx_packed_40x16", "truth_40x16_16", 16},
      {"ppmtopcx_packed_320x200", "truth_320x200_16", 16},
      {"ppmtopcx_packed_512x16", "truth_512x16_16", 16},
      {"ppmtopcx_packed_13x5", "truth_13x5_16", 16},
      {"ppmtopcx_8bit_8x16", "truth_8x16_200", 256},
      {"ppmtopcx_8bit_24x16", "truth_24x16_200", 256},
      {"ppmtopcx_8bit_40x16", "truth_40x16_200", 256},
      {"ppmtopcx_8bit_320x200", "truth_320x200_200", 256},
      {"ppmtopcx_8bit_512x16", "truth_512x16_200", 256},
      {"ppmtopcx_8bit_13x5", "truth_13x5_200", 256},
      {"imagemagick_8x16", "truth_8x16_200", 256},
      {"imagemagick_24x16", "truth_24x16_200", 256},
      {"imagemagick_40x16", "truth_40x16_200", 256},
      {"imagemagick_320x200", "truth_320x200_200", 256},
      {"imagemagick_512x16", "truth_512x16_200", 256},
      {"imagemagick_13x5", "truth_13x5_200", 256},
      {"pillow_8x16", "truth_8x16_200", 256},
      {"pillow_24x16", "truth_24x16_200", 256},
      {"pillow_40x16", "truth_40x16_200", 256},
      {"pillow_320x200", "truth_320x200_200", 256},
      {"pillow_512x16", "truth_512x16_200", 256},
      {"pillow_13x5", "truth_13x5_200", 256},
      {"graphicsmagick_stored_40x16", "truth_40x16_200", 256},
  };
  // One picture serves all cases, so a decode has to replace the size and pixels of the one
  // before, also when a 13x5 picture follows a 512x16 one.
  auto picture = std::make_unique<WholePicture>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcx);
    std::string folder = std::string(FIXTURE_DIR) + "/pcx/";
    PpmPicture truth = ReadPpm(folder + c.truth + ".ppm");
    std::string refusal;
    // A refusal or a wrong size ends the whole test, since the pixel comparison needs two pictures
    // of the same size. Differing pixels are reported and the next case still runs.
    ASSERT_TRUE(ReadWholePicture(folder + c.pcx + ".pcx", *picture, refusal)) << refusal;
    ASSERT_EQ(picture->width, truth.width);
    ASSERT_EQ(picture->height, truth.height);
    EXPECT_EQ(PixelsUnlikeTheTruth(*picture, truth, static_cast<size_t>(c.colours)), 0);
  }
}

}  // namespace
