// The frames of a patch: one against the whole earlier version for small files, one per segment of
// a larger file against the stretch of the earlier version around it, and a patch that is exactly
// those frames.
#include <gtest/gtest.h>

#include <zstd.h>

#include "support/delta/delta_segments.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor {

// Found by argument-dependent lookup, in the namespace of the type.
void PrintTo(const DeltaSegment& s, std::ostream* out) {
  *out << "{" << s.offset << ", " << s.size << ", " << s.referenceOffset << ", " << s.referenceSize << "}";
}

namespace test {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// S is the length of a segment, and R is how far each segment's reference stretch reaches past it
// on either side, as the expectations below show.
constexpr std::int64_t S = kDeltaSegmentBytes;
constexpr std::int64_t R = kDeltaReachBytes;

// When both versions together come to at most kWholeDeltaBytes, one frame covers the whole new
// file against the whole earlier version. One byte more gives segments of S bytes, with a shorter
// last one. Each reference is the segment's span widened by R on both sides and clipped to the
// earlier version. So with a 16 MiB old file, the stretches past its end start at 16 MiB and hold
// nothing.
TEST(DeltaSegments, SmallFilesHaveOneFrameAndLargeOnesOnePerSegmentWithTheStretchAroundIt) {
  struct Case {
    const char* name;
    std::int64_t fromSize;
    std::int64_t size;
    std::vector<DeltaSegment> expected;
  } cases[] = {
      {"both versions within the whole-frame bound", 100 * kMiB, kWholeDeltaBytes - 100 * kMiB,
       {{0, kWholeDeltaBytes - 100 * kMiB, 0, 100 * kMiB}}},
      {"one byte over it: segments", 100 * kMiB, kWholeDeltaBytes - 100 * kMiB + 1,
       {{0, S, 0, S + R},
        {S, S, 0, 100 * kMiB},
        {2 * S, S, 0, 100 * kMiB},
        {3 * S, S, 3 * S - R, 100 * kMiB - (3 * S - R)},
        {4 * S, kWholeDeltaBytes - 100 * kMiB + 1 - 4 * S, 4 * S - R, 100 * kMiB - (4 * S - R)}}},
      {"a new file far longer than the old: stretches run out", 16 * kMiB, 8 * S,
       {{0, S, 0, 16 * kMiB},
        {S, S, 0, 16 * kMiB},
        {2 * S, S, 0, 16 * kMiB},
        {3 * S, S, 16 * kMiB, 0},
        {4 * S, S, 16 * kMiB, 0},
        {5 * S, S, 16 * kMiB, 0},
        {6 * S, S, 16 * kMiB, 0},
        {7 * S, S, 16 * kMiB, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(DeltaSegments(c.fromSize, c.size), c.expected) << c.name;

  // Past every 32-bit boundary: the segments cover the file once, in order.
  const std::int64_t huge = 9 * kGiB / 2;
  // The expected last size of 5 holds only when huge, 4.5 GiB, is a whole number of segments.
  const std::vector<DeltaSegment> segments = DeltaSegments(huge, huge + 5);
  std::int64_t covered = 0;
  for (const DeltaSegment& segment : segments) {
    EXPECT_EQ(segment.offset, covered);
    EXPECT_LE(segment.referenceSize, S + 2 * R);
    covered += segment.size;
  }
  EXPECT_EQ(covered, huge + 5);
  EXPECT_EQ(segments.back().size, 5);
  // The largest is a full segment plus the widest reference: S + (S + 2R).
  EXPECT_EQ(LargestSegmentBytes(huge, huge), 2 * S + 2 * R);
}

// One zstd frame of the content, with no prefix, and with a content checksum unless asked not to.
std::string Frame(std::string_view content, bool checksum = true) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  std::string frame(ZSTD_compressBound(content.size()), '\0');
  frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size()));
  ZSTD_freeCCtx(context);
  return frame;
}

TEST(SplitDeltaFrames, APatchMustBeExactlyItsFrames) {
  // Two segments of 100 and 7 bytes, both with empty references.
  const std::vector<DeltaSegment> two{{0, 100, 0, 0}, {100, 7, 0, 0}};
  const std::string a = Frame(RandomBytes(100, 1));
  const std::string b = Frame(RandomBytes(7, 2));
  // The frames are views into the patch: it must outlive them.
  const std::string patch = a + b;
  std::vector<std::string_view> frames;
  // An empty string means the patch is exactly two frames, each checked in order against its
  // segment.
  EXPECT_EQ(SplitDeltaFrames(patch, two, frames), "");
  EXPECT_EQ(frames, (std::vector<std::string_view>{std::string_view(patch).substr(0, a.size()),
                                                    std::string_view(patch).substr(a.size())}));
  struct Case {
    const char* name;
    std::string patch;
    const char* problem;
  } cases[] = {
      {"a frame missing", a, "frame 2 does not start with a zstd frame"},
      {"frames swapped", b + a, "frame 1 has a frame of 7 bytes instead of 100"},
      {"a frame more", a + b + b, "holds more than its 2 zstd frames"},
      {"a frame cut short", a + b.substr(0, b.size() - 1), "frame 2 is not a complete zstd frame"},
      {"a frame without its checksum", a + Frame(RandomBytes(7, 2), false), "frame 2 has a frame without a content checksum"},
  };
  // Each frame's content size is compared with its segment's: the swapped case fails on 7 instead
  // of 100. Frames are counted from 1 in the messages.
  for (const Case& c : cases) EXPECT_EQ(SplitDeltaFrames(c.patch, two, frames), c.problem) << c.name;
  // With a single segment, an extra frame gets its own wording.
  EXPECT_EQ(SplitDeltaFrames(a + a, {{0, 100, 0, 0}}, frames), "holds more than one zstd frame");
}

}  // namespace
}  // namespace test
}  // namespace vexmor
