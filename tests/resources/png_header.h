/*
 * Test helper that checks a byte span starts with the PNG signature and an IHDR chunk, then fills
 * PngHeader with width, height, bit depth and colour type, reporting any failure as a gtest
 * assertion result.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace vexmor {

using Bytes = std::span<const std::uint8_t>;

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
};

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The IHDR chunk, which a PNG file must begin with right after its signature.
inline ::testing::AssertionResult ReadPngHeader(Bytes png, PngHeader& header) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Needs 33 bytes: 8 signature, 4 length, 4 type, 13 IHDR data and 4 CRC, though the CRC is not
  // checked.
  if (png.size() < 33) return ::testing::AssertionFailure() << "only " << png.size() << " bytes";
  if (!std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  if (BigEndian32(&png[8]) != 13 || std::memcmp(&png[12], "IHDR", 4) != 0) {
    return ::testing::AssertionFailure() << "no IHDR chunk first";
  }
  // Width and height are big-endian at offsets 16 and 20; bit depth and colour type are single
  // bytes at 24 and 25.
  header = {BigEndian32(&png[16]), BigEndian32(&png[20]), png[24], png[25]};
  return ::testing::AssertionSuccess();
}

}  // namespace vexmor
