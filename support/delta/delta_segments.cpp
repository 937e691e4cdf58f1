/*
 * Lays out how a patch divides into frames and walks them. DeltaSegments places the segments.
 * LargestSegmentBytes bounds one frame's memory under that same layout. SplitDeltaFrames cuts the
 * patch into frame views by reading each header in turn. DecodeDeltaSegments combines the two and
 * decodes frame by frame through the caller's read and take callbacks, reusing two buffers
 * throughout.
 */
#include "support/delta/delta_segments.h"

#include <algorithm>
#include <memory>

#include "support/delta/delta_frame.h"

namespace vexmor {

std::vector<DeltaSegment> DeltaSegments(std::int64_t fromSize, std::int64_t size) {
  // Example: earlier 100 MiB and new 120 MiB make 220 MiB, within 256 MiB, which gives the single
  // segment {0, 120 MiB, 0, 100 MiB}.
  if (fromSize + size <= kWholeDeltaBytes) return {{0, size, 0, fromSize}};
  std::vector<DeltaSegment> segments;
  for (std::int64_t offset = 0; offset < size; offset += kDeltaSegmentBytes) {
    const std::int64_t length = std::min(kDeltaSegmentBytes, size - offset);
    // Example with fromSize 300 MiB: the segment at 96 MiB gets stretch begin 32 MiB and end 192
    // MiB. The segment at 0 gets 0 to 96 MiB. Clamping to fromSize keeps every stretch inside the
    // earlier version even when the new file is longer.
    const std::int64_t begin = std::clamp<std::int64_t>(offset - kDeltaReachBytes, 0, fromSize);
    const std::int64_t end = std::clamp<std::int64_t>(offset + length + kDeltaReachBytes, 0, fromSize);
    segments.push_back({offset, length, begin, end - begin});
  }
  return segments;
}

std::int64_t LargestSegmentBytes(std::int64_t fromSize, std::int64_t size) {
  if (fromSize + size <= kWholeDeltaBytes) return fromSize + size;
  // Mirrors DeltaSegments: an inner stretch spans the segment plus the reach on both sides, 160
  // MiB, capped by fromSize. Example: 300 MiB to 300 MiB gives 160 + 32 = 192 MiB.
  return std::min(fromSize, kDeltaSegmentBytes + 2 * kDeltaReachBytes) + std::min(size, kDeltaSegmentBytes);
}

std::string SplitDeltaFrames(std::string_view patch, const std::vector<DeltaSegment>& segments,
                             std::vector<std::string_view>& frames) {
  // Cleared first, so on failure it holds only the frames split before the problem.
  frames.clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string_view rest = patch.substr(at);
    std::size_t length = 0;
    // Each frame's length comes from its own header, so the next frame starts where this one ends;
    // its content size must equal its segment's size.
    const std::string problem = DeltaFrameProblem(rest, segments[i].size, length);
    if (!problem.empty()) {
      // Frames are numbered from 1 in messages only when there is more than one.
      return segments.size() == 1 ? problem : "frame " + std::to_string(i + 1) + " " + problem;
    }
    frames.push_back(rest.substr(0, length));
    at += length;
  }
  // Bytes left after the last expected frame mean the patch is more than its frames.
  if (at != patch.size()) {
    return segments.size() == 1 ? "holds more than one zstd frame"
                                : "holds more than its " + std::to_string(segments.size()) + " zstd frames";
  }
  return {};
}

std::string DecodeDeltaSegments(std::string_view patch, std::int64_t fromSize, std::int64_t size,
                                const ReadReference& readReference, const TakeOutput& take) {
  const std::vector<DeltaSegment> segments = DeltaSegments(fromSize, size);
  std::vector<std::string_view> frames;
  if (std::string problem = SplitDeltaFrames(patch, segments, frames); !problem.empty()) return problem;
  std::int64_t longestReference = 0;
  std::int64_t longestSegment = 0;
  for (const DeltaSegment& segment : segments) {
    longestReference = std::max(longestReference, segment.referenceSize);
    longestSegment = std::max(longestSegment, segment.size);
  }
  // Sized once to the longest stretch and segment and reused for every frame. They are left
  // uninitialized since each is filled before it is read.
  const auto reference = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(longestReference));
  const auto output = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(longestSegment));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const DeltaSegment& segment = segments[i];
    const auto referenceSize = static_cast<std::size_t>(segment.referenceSize);
    // Overlapping stretches are read again for each frame, so only one stretch is held at a time.
    if (!readReference(segment.referenceOffset, reference.get(), referenceSize)) {
      return "its earlier version cannot be read";
    }
    const auto outputSize = static_cast<std::size_t>(segment.size);
    if (std::string problem = DecodeDelta({reference.get(), referenceSize}, frames[i], output.get(), outputSize);
        !problem.empty()) {
      return segments.size() == 1 ? problem : "frame " + std::to_string(i + 1) + " " + problem;
    }
    // Segments are handed on in order, which is the new file's byte order.
    if (!take({output.get(), outputSize})) return "its output cannot be taken";
  }
  return {};
}

}  // namespace vexmor
