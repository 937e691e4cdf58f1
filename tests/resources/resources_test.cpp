/*
 * Decodes each image resource with cairo and checks it against its design: pixel size, 8-bit RGBA
 * format and, for the background, progress marker, news panels and icon variants, properties of
 * the pixels themselves. Decode feeds a resource span to cairo through a read callback and wraps
 * the surface so it is destroyed when dropped; ArgbAt and AlphaOf read single pixels from the
 * decoded data. Most tests assert a successful decode before reading pixels.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "resources/resources.h"
#include "tests/resources/png_header.h"

namespace vexmor {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Surface Decode(Bytes png) {
  struct Reader {
    Bytes rest;
    static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
      auto* reader = static_cast<Reader*>(closure);
      // cairo asks for exact lengths; a request past the end of the span returns a read error, so
      // a truncated PNG fails to decode instead of reading past the resource.
      if (length > reader->rest.size()) return CAIRO_STATUS_READ_ERROR;
      std::memcpy(data, reader->rest.data(), length);
      reader->rest = reader->rest.subspan(length);
      return CAIRO_STATUS_SUCCESS;
    }
  } reader{png};
  // cairo reads the whole stream during this call, so the reader on this frame is no longer needed
  // once it returns.
  return Surface(cairo_image_surface_create_from_png_stream(&Reader::Read, &reader));
}

// Alpha of the pixel; cairo's data is premultiplied ARGB in native byte order.
std::uint32_t ArgbAt(cairo_surface_t* surface, int x, int y) {
  // Rows lie stride bytes apart, which can be more than width × 4, so the row starts at data + y ×
  // stride.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}
int AlphaOf(std::uint32_t argb) { return int(argb >> 24); }

struct ImageCase {
  int firstId, lastId;
  std::uint32_t width, height;
  const char* role;
};

constexpr ImageCase kImages[] = {
    {152, 152, 1920, 1080, "background"},
    {156, 161, 60, 60, "close and minimise icons"},
    {167, 167, 112, 112, "progress marker"},
    {168, 171, 448, 162, "PLAY"},
    {172, 186, 60, 60, "menu and answer icons"},
    {187, 188, 680, 208, "news panels"},
    {196, 198, 60, 60, "check-mark icons"},
    {199, 202, 448, 90, "PLAY LITE"},
    {203, 206, 448, 162, "CANCEL"},
    {211, 214, 268, 90, "WEBSITE"},
    {215, 218, 268, 90, "FORUM"},
};

TEST(Resources, EveryImageIsAn8BitRgbaPngOfItsDesignSize) {
  int checked = 0;
  for (const auto& c : kImages) {
    for (int id = c.firstId; id <= c.lastId; ++id, ++checked) {
      SCOPED_TRACE(std::string(c.role) + ", id " + std::to_string(id));
      const Bytes png = FindResource(id);
      PngHeader header;
      ASSERT_TRUE(ReadPngHeader(png, header));
      EXPECT_EQ(header.width, c.width);
      EXPECT_EQ(header.height, c.height);
      EXPECT_EQ(header.bitDepth, 8);
      EXPECT_EQ(header.colourType, 6) << "RGBA";

      const Surface image = Decode(png);
      ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
      EXPECT_EQ(cairo_image_surface_get_width(image.get()), int(c.width));
      EXPECT_EQ(cairo_image_surface_get_height(image.get()), int(c.height));
    }
  }
  // The ranges hold 1 + 6 + 1 + 4 + 15 + 2 + 3 + 4 + 4 + 4 + 4 = 48 ids, so a miscounted range
  // shows here.
  EXPECT_EQ(checked, 48);
}

TEST(Resources, BackgroundIsFullyOpaque) {
  const Surface image = Decode(FindResource(152));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  for (int y = 0; y < 1080; ++y) {
    // ASSERT stops at the first pixel that is not opaque instead of reporting each of 1920 × 1080
    // pixels.
    for (int x = 0; x < 1920; ++x) ASSERT_EQ(AlphaOf(ArgbAt(image.get(), x, y)), 255) << x << ", " << y;
  }
}

TEST(Resources, ProgressMarkerHasAnOpaqueLightGreyBarAndAFadingGlow) {
  const Surface image = Decode(FindResource(167));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  for (int y = 0; y < 112; ++y) {
    // Opaque, so the stored value equals the straight colour: grey 200 (0xC8) at full alpha across
    // columns 52 to 60.
    for (int x = 52; x <= 60; ++x) ASSERT_EQ(ArgbAt(image.get(), x, y), 0xFFC8C8C8u) << x << ", " << y;
    // The glow falls off away from the bar on both sides and is gone before the edges.
    for (int x = 51; x > 0; --x) ASSERT_LE(AlphaOf(ArgbAt(image.get(), x - 1, y)), AlphaOf(ArgbAt(image.get(), x, y)));
    for (int x = 61; x < 111; ++x) ASSERT_LE(AlphaOf(ArgbAt(image.get(), x + 1, y)), AlphaOf(ArgbAt(image.get(), x, y)));
    // Both neighbours of the bar still glow, while x 30 and x 82, each 22 columns from the bar,
    // are clear.
    EXPECT_GT(AlphaOf(ArgbAt(image.get(), 51, y)), 0);
    EXPECT_GT(AlphaOf(ArgbAt(image.get(), 61, y)), 0);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 30, y)), 0);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 82, y)), 0);
  }
}

TEST(Resources, NewsPanelsAreBlackWithTwoAlphaLevelsSplitBySlantedEdge) {
  const struct {
    int id, leftAlpha, rightAlpha;
  } cases[] = {{187, 129, 76}, {188, 112, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Surface image = Decode(FindResource(c.id));
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    for (int y = 0; y < 208; ++y) {
      for (int x = 0; x < 680; ++x) {
        const std::uint32_t argb = ArgbAt(image.get(), x, y);
        // Premultiplied black is zero in every colour byte at any alpha, so the low 24 bits must
        // be zero.
        ASSERT_EQ(argb & 0xFFFFFFu, 0u) << "black at " << x << ", " << y;
        // Alpha stays between the two levels, so pixels along the slanted edge may take values in
        // between.
        ASSERT_GE(AlphaOf(argb), c.rightAlpha);
        ASSERT_LE(AlphaOf(argb), c.leftAlpha);
      }
    }
    // The edge runs from about x 302 at the top to about x 224 at the bottom.
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 290, 0)), c.leftAlpha);
    // Samples lie 12 pixels either side of the edge: 290 and 314 around 302 on row 0, 212 and 236
    // around 224 on row 207.
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 314, 0)), c.rightAlpha);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 212, 207)), c.leftAlpha);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 236, 207)), c.rightAlpha);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 0, 100)), c.leftAlpha);
    EXPECT_EQ(AlphaOf(ArgbAt(image.get(), 679, 100)), c.rightAlpha);
  }
}

// Hover shows the glow variant and press the dimmed one; swapped or missing variants would show.
TEST(Resources, IconGlowVariantsSpreadLightAndDimmedVariantsAreDarker) {
  const struct {
    int plain, glow, dimmed;
  } groups[] = {{156, 157, 158}, {159, 160, 161}, {172, 173, 174}, {175, 176, 177},
                {178, 179, 180}, {181, 182, 183}, {184, 185, 186}, {196, 197, 198}};
  struct Summary {
    long alphaSum = 0;
    int brightest = 0;  // highest green level among fully opaque pixels
  };
  const auto summarise = [](int id) {
    const Surface image = Decode(FindResource(id));
    Summary summary;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 60; ++x) {
        const std::uint32_t argb = ArgbAt(image.get(), x, y);
        summary.alphaSum += AlphaOf(argb);
        // Green is bits 8 to 15; only opaque pixels count, where premultiplied equals straight
        // colour.
        if (AlphaOf(argb) == 255) summary.brightest = std::max(summary.brightest, int((argb >> 8) & 0xFF));
      }
    }
    return summary;
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.plain);
    const Summary plain = summarise(g.plain), glow = summarise(g.glow), dimmed = summarise(g.dimmed);
    EXPECT_EQ(plain.brightest, 255) << "plain icons are white";
    // Integer arithmetic: an alphaSum of 40000 for the plain icon needs more than 60000 for its
    // glow.
    EXPECT_GT(glow.alphaSum, plain.alphaSum * 3 / 2) << "the halo reaches beyond the shape";
    // No opaque pixel of the dimmed icon may be greener than 160; with no opaque pixel at all,
    // brightest stays 0.
    EXPECT_LE(dimmed.brightest, 160);
  }
}

}  // namespace
}  // namespace vexmor
