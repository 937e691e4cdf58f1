// The lookup by id that the presentation uses, on every system: the icon's images, the fonts, the
// title and ids that name nothing.
#include <gtest/gtest.h>

#include "resources/resources.h"
#include "tests/resources/png_header.h"

namespace vexmor {
namespace {

TEST(Resources, IconHasEverySizeLargestFirst) {
  for (int pixels : kIconPixels) {
    SCOPED_TRACE(pixels);
    PngHeader header;
    // Each size in kIconPixels must be a square RGBA PNG, colour type 6, of that many pixels a
    // side.
    ASSERT_TRUE(ReadPngHeader(FindIconImage(kIconResourceId, pixels), header));
    EXPECT_EQ(header.width, std::uint32_t(pixels));
    EXPECT_EQ(header.height, std::uint32_t(pixels));
    EXPECT_EQ(header.colourType, 6);
  }
  const Bytes largest = FindResource(kIconResourceId);
  const Bytes image256 = FindIconImage(kIconResourceId, 256);
  // The icon id alone gives the same bytes as its 256-pixel image, the largest.
  EXPECT_EQ(largest.data(), image256.data());
  // A size with no image, such as 24 or 0, gives an empty span.
  EXPECT_TRUE(FindIconImage(kIconResourceId, 24).empty());
  EXPECT_TRUE(FindIconImage(kIconResourceId, 0).empty());
  EXPECT_TRUE(FindIconImage(152, 0).empty()) << "only icons have sized images";
}

TEST(Resources, FontsAreTrueTypeFiles) {
  for (int id : {144, 165}) {
    const Bytes font = FindResource(id);
    ASSERT_GT(font.size(), 10000u) << id;
    // A TrueType font file begins with the version bytes 00 01 00 00.
    const std::uint8_t kTrueType[] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(kTrueType), std::end(kTrueType), font.begin())) << id;
  }
  EXPECT_NE(FindResource(144).data(), FindResource(165).data());
}

TEST(Resources, TitleStringAndUnknownIds) {
  EXPECT_EQ(FindStringResource(103), L"VEXMOR LAUNCHER");
  EXPECT_TRUE(FindStringResource(104).empty());
  EXPECT_TRUE(FindStringResource(152).empty());
  // 103 names a string, not data, so FindResource finds nothing for it, as for the other ids.
  for (int id : {0, -1, 103, 151, 153, 162, 189, 195, 207, 219, 65535}) {
    EXPECT_TRUE(FindResource(id).empty()) << id;
  }
}

}  // namespace
}  // namespace vexmor
