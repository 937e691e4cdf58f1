#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmor {

// A patch is one zstd frame against the whole earlier version while both versions together are at
// most kWholeDeltaBytes. A larger file's patch is a run of independent frames, one per
// kDeltaSegmentBytes of the new file, each made against the stretch of the earlier version that
// reaches kDeltaReachBytes before and after the segment's place: making and applying it holds one
// stretch and one segment at a time, whatever the file's size, so that a publisher plans within its
// memory and a 32-bit launcher applies it. Content that moved further than the reach is carried by
// the patch itself.
inline constexpr std::int64_t kWholeDeltaBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kDeltaSegmentBytes = std::int64_t{32} << 20;
inline constexpr std::int64_t kDeltaReachBytes = std::int64_t{64} << 20;

// One frame of a patch: the bytes of the new file it gives, and the stretch of the earlier version
// it was made against.
struct DeltaSegment {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int64_t referenceOffset = 0;
  std::int64_t referenceSize = 0;

  friend bool operator==(const DeltaSegment&, const DeltaSegment&) = default;
};

// The frames of a patch from an earlier version of fromSize bytes to a file of size bytes, in order:
// one for the whole file, or one per segment.
std::vector<DeltaSegment> DeltaSegments(std::int64_t fromSize, std::int64_t size);

// The most memory one frame takes to make or apply: its reference stretch and its segment.
std::int64_t LargestSegmentBytes(std::int64_t fromSize, std::int64_t size);

// Splits a patch into its frames, one per segment. Returns what keeps it from being exactly those
// frames, each complete, with a content checksum and its segment's size; empty when nothing does.
// Needs no reference: only the frames' own descriptions are read.
std::string SplitDeltaFrames(std::string_view patch, const std::vector<DeltaSegment>& segments,
                             std::vector<std::string_view>& frames);

// Reads `size` bytes of the earlier version from `offset` into buffer; false when it cannot.
using ReadReference = std::function<bool(std::int64_t offset, char* buffer, std::size_t size)>;
// Takes the next bytes of the new file; false stops the decoding.
using TakeOutput = std::function<bool(std::string_view bytes)>;

// Decodes a patch frame by frame: reads each frame's reference stretch, decodes the frame against
// it and hands its bytes on in order. Holds one stretch and one segment at a time. Returns the
// problem, empty when every frame decoded with its checksum holding and was taken.
std::string DecodeDeltaSegments(std::string_view patch, std::int64_t fromSize, std::int64_t size,
                                const ReadReference& readReference, const TakeOutput& take);

}  // namespace vexmor
