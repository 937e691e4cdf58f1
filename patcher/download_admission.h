#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "patcher/file_download.h"
#include "patcher/line_state.h"

namespace vexmor {

// Files in flight at most:
// - under a limit, the limit sets it: one file per kLimitedShareBytesPerSecond of it, at least
//   kFilesInFlightOnASlowLine, so that what crosses the line is what the limit lets through and
//   not a socket buffer's worth per file;
// - otherwise one per kShareBytesPerSecond of what the line has brought so far (until bytes
//   arrive the line is taken to be slow), at least kFilesInFlightOnASlowLine and at most
//   kFilesInFlight;
// - until a transfer came over HTTP/2, no more than the batch's connections, since a file queued
//   for a connection would count its wait against its stall watchdog.
std::size_t FilesInFlight(const LineState& line);

// Connections the files take at most, over HTTP/1.1 one for each file in flight: as many as files
// would be in flight on a fast line, or under the limit when there is one. None over HTTP/2,
// whose one connection carries every file.
std::size_t ConnectionsForFiles(bool multiplexing, std::optional<std::int64_t> limit);

// The receive buffer of each connection under a limit of `limit` bytes per second: a quarter of a
// second of a file's share of it, at least kMinReceiveBufferBytes (a share needs a window of its
// rate times the round trip) and at most kMaxReceiveBufferBytes. All of them together hold about
// half a second at the limit (the system doubles the size asked for), which is also what a killed
// launcher loses beside the files it was writing.
int ReceiveBufferBytes(std::int64_t limit);
inline constexpr int kMinReceiveBufferBytes = 8 << 10;
inline constexpr int kMaxReceiveBufferBytes = 256 << 10;

// Each transfer in flight is to get at least this much of the line: far above the low-speed
// limit, and a stream of a slow line still gets a piece well within the stall watchdog's minute.
inline constexpr std::int64_t kShareBytesPerSecond = 16 << 10;
// Under a limit, each file's share: a few round trips' worth at the lowest limit, so that two
// files keep the line busy between one's end and the next one's first byte.
inline constexpr std::int64_t kLimitedShareBytesPerSecond = 32 << 10;
inline constexpr std::size_t kFilesInFlightOnASlowLine = 2;
// Files in flight at most over HTTP/2. Each round trip brings one round of files: over a 50 ms
// round trip 300 small files took the launcher 0.66 of the time of curl with 16 in parallel when
// it kept 16 in flight, 0.67 with 32 and 0.79 with 64. libcurl takes up to 100 streams on a
// connection, and servers commonly allow 100 to 128.
inline constexpr std::size_t kFilesInFlight = 64;
// Compressed bytes of small files held in memory at once, in flight or waiting to be expanded.
inline constexpr std::int64_t kMemoryBodiesBytes = 16 << 20;

// Whether the next file may start: the memory for small bodies, the large files on disk, and a
// path listed twice (the two would write the one temporary name of their target) bound it. Held
// from a file's start until the finisher is done with it; safe to use from both.
class DownloadAdmission {
 public:
  // Whether `entry` may start now, with `running` transfers in flight.
  bool MayStart(const PatchEntry& entry, std::size_t running);
  // The file started: what it holds is counted until Release.
  void Hold(const PatchEntry& entry);
  // Counts the memory of a small file's body, once its folder was made.
  void HoldMemory(FileDownload& download);
  void Release(const FileDownload& download);

 private:
  std::mutex mutex_;
  std::int64_t memoryHeld_ = 0;
  std::size_t largeHeld_ = 0;
  std::set<std::string_view> busy_;  // the listed paths in the works
};

}  // namespace vexmor
