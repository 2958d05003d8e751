/*
 * Checks the crop-ratio and camera-crop helpers against fixed answers. It covers the ratio entry
 * list and its texts, ratios picked by entry index from the picture size or a custom pair, and
 * centred proposal rectangles. It also covers parsing and printing camera crop lines, aspect and
 * focal factors, and the camera list that keeps stored cameras apart from temporary ones added
 * when a picture loads.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CropRatios.h"

namespace kv {
namespace {

TEST(CropRatios, EntriesAndRatios) {
  ASSERT_EQ(CropRatioEntries().size(), 12u);
  EXPECT_EQ(CropRatioEntries()[9], "feste Größe");
  EXPECT_EQ(CustomRatioText(18, 13), "benutzerdef. = 18:13");
  EXPECT_DOUBLE_EQ(CropRatioOf(2, 100, 100, 1, 1), 4.0 / 3);
  EXPECT_DOUBLE_EQ(CropRatioOf(8, 100, 100, 18, 13), 18.0 / 13);
  // Entry 1 takes the picture's own width over height: 300 / 200 = 1.5.
  EXPECT_DOUBLE_EQ(CropRatioOf(1, 300, 200, 1, 1), 1.5);
  EXPECT_FLOAT_EQ(QuadRatioOf(4, 0, 0, 1, 1), 2.0f / 3);
  // For the quad, the fixed entry answers -1 and the free entry 0.
  EXPECT_EQ(QuadRatioOf(kCropRatioFixed, 0, 0, 1, 1), -1);
  EXPECT_EQ(QuadRatioOf(kCropRatioFree, 0, 0, 1, 1), 0);
}

TEST(CropRatios, ProposedRectangles) {
  // A square in 400 x 300 is 300 wide, centred at (400 - 300) / 2 = 50.
  EXPECT_EQ(LargestCentredRect(400, 300, 1.0), (Rect{50, 0, 350, 300}));
  EXPECT_EQ(LargestCentredRect(400, 300, 4.0 / 3 + 0.005), (Rect{0, 0, 400, 300}));
  // At 16:9 the height is 400 * 9 / 16 = 225, so the top is (300 - 225) / 2 = 37.5, truncated to
  // 37, and the bottom 37 + 225 = 262.
  EXPECT_EQ(LargestCentredRect(400, 300, 16.0 / 9), (Rect{0, 37, 400, 262}));
  EXPECT_EQ(CentredFixedRect(400, 300, 100, 50), (Rect{150, 125, 250, 175}));
  // One spare pixel each way still yields no rectangle.
  EXPECT_FALSE(CentredFixedRect(101, 51, 100, 50).has_value());
  EXPECT_FALSE(CentredFixedRect(90, 300, 100, 50).has_value());
}

TEST(CameraCrops, EntriesFactorsAndTemporaryCameras) {
  // The factor is read with a decimal comma and printed back with a point and two decimals.
  const auto c = ParseCameraCrop("Canon EOS 40D#1,60#1");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Name, "Canon EOS 40D");
  EXPECT_DOUBLE_EQ(c->CropFactor, 1.6);
  EXPECT_EQ(c->Format, sf3to2);
  EXPECT_EQ(CameraCropText(*c), "Canon EOS 40D#1.60#1");
  EXPECT_FALSE(ParseCameraCrop("kaputt#x#1"));
  EXPECT_FALSE(ParseCameraCrop("nur Name"));
  EXPECT_DOUBLE_EQ(AspectFactor(sf3to2, 1.5), 1.0);
  // A 4:3 crop from a 3:2 sensor: the diagonal is shorter.
  // Sensor 1.5, picture 1.3333 (not wider than the sensor): sqrt(1/2.25 + 1) / sqrt(1/2.25 + 1.7778/2.25)
  // = 1.2018504 / 1.1111111 = 1.0816654.
  EXPECT_NEAR(AspectFactor(sf3to2, 4.0 / 3), 1.0816654, 1e-7);
  EXPECT_GT(AspectFactor(sf4to3, 1.5), 1.0);
  // 10 * 1.5 = 15.
  EXPECT_DOUBLE_EQ(Focal35(10, 1.5, 1, 1), 15);
  EXPECT_DOUBLE_EQ(CorrectionFor(16, 10, 1.5, 1), 1.067);
  EXPECT_EQ(GuessSensorFormat(3000, 2000), sf3to2);
  EXPECT_EQ(GuessSensorFormat(4000, 3000), sf4to3);

  CameraCropList list;
  // The unparsable line is dropped, leaving only A.
  list.SetStored({"A#1.50#1", "broken"});
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.PictureLoaded("A", 1, "2", 10, 10), 0);
  // An unknown camera is appended as a temporary entry at index 1, and StoredLines leaves it out.
  EXPECT_EQ(list.PictureLoaded("B", 2, "2.3", 3000, 2000), 1);
  EXPECT_TRUE(list.Items()[1].Temporary);
  EXPECT_EQ(list.StoredLines().size(), 1u);
  // A picture with no factor answers -1 and drops the temporary B.
  EXPECT_EQ(list.PictureLoaded("C", 0, "", 10, 10), -1);
  EXPECT_EQ(list.Items().size(), 1u);  // B was temporary
  list.PictureLoaded("B", 2, "2.3", 3000, 2000);
  // Storing item 1 makes it permanent with factor 2.00 and format 0.
  list.StoreDefault(1, 2.0, sf4to3);
  EXPECT_EQ(list.StoredLines(), (std::vector<std::string>{"A#1.50#1", "B#2.00#0"}));
}

}  // namespace
}  // namespace kv
