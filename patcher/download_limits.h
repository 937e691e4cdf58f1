#pragma once

#include <cstddef>
#include <cstdint>

namespace vexmor {

// From this compressed size on, a file is downloaded into its ".gz" and expanded while it arrives,
// on a thread of its own. A smaller one is kept in memory, verified and expanded from there: its
// compressed copy never touches the disk.
inline constexpr std::int32_t kExpandWhileDownloadingBytes = 4 << 20;

// Large files in flight at once: each has an expansion thread and about 2 MiB of buffers, and two
// keep both cores busy.
inline constexpr std::size_t kLargeFilesInFlight = 2;

// The lowest limit of the download rate a player may set, in KiB/s. Under a limit the download
// keeps one file in flight per 32 KiB/s of it, and at least two: at this limit each of the two
// gets about 8 KiB/s, far above the low-speed limit of 1 KiB/s that would end it.
inline constexpr std::int64_t kMinDownloadKiBps = 16;

}  // namespace vexmor
