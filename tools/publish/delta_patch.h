#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/publish/progress.h"

namespace vexmor::publish {

// Writes to patch one zstd frame whose content is next, compressed with previous as its reference
// prefix: the frame matches next against previous over any distance (long-distance matching, a
// window reaching from the end of next back to the start of previous), so an unchanged stretch
// costs a few bytes wherever it moved. The frame carries next's size and checksum. Adds the bytes
// of next to progress as they are taken. Returns the problem, empty on success; sha256 is then the
// patch's digest (64 lower-case hexadecimal digits). For files whose versions together are at most
// kWholeDeltaBytes.
std::string MakeDeltaPatch(std::string_view previous, std::string_view next, const std::filesystem::path& patch,
                           ProgressMeter& progress, std::string& sha256);

// What a patch made frame by frame found of the file it gives.
struct SegmentedPatch {
  std::string sha256;      // of the patch file
  std::string nextSha256;  // of the file it gives
  std::uint32_t nextCrc = 0;
};

// Writes to patch the frames of a larger file's patch (DeltaSegments): each made against its
// stretch of the earlier version, read from previous (fromSize bytes), and checked at once to give
// its segment of next (size bytes), read from its file. Holds one stretch, one segment and one
// frame at a time. Adds the bytes of next to progress. Returns the problem, empty on success.
std::string MakeSegmentedPatch(const std::filesystem::path& previous, std::int64_t fromSize,
                               const std::filesystem::path& next, std::int64_t size,
                               const std::filesystem::path& patch, ProgressMeter& progress, SegmentedPatch& made);

// The memory making a patch between versions of these sizes takes at most.
std::int64_t PatchMemoryBytes(std::int64_t fromSize, std::int64_t size);

}  // namespace vexmor::publish
