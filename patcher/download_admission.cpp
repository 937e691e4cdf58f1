/*
 * Decides how many files download at once and whether the next one may start. The counts come from
 * the rate limit or from what the line has brought so far, capped by the protocol's connections.
 * DownloadAdmission keeps, under one mutex, the paths in the works, the large files on disk and
 * the memory of small bodies: Hold and HoldMemory add to these, and Release takes them back.
 */
#include "patcher/download_admission.h"

#include <algorithm>

#include "patcher/download_limits.h"
#include "support/http/transfer_batch.h"

namespace vexmor {

namespace {

// Integer division: a limit of 102400 bytes per second gives 102400 / 32768 = 3 shares; any limit
// below 32768 gives 0, which the callers' clamp lifts.
std::size_t LimitedShares(std::int64_t limit) { return static_cast<std::size_t>(limit / kLimitedShareBytesPerSecond); }

}  // namespace

std::size_t ConnectionsForFiles(bool multiplexing, std::optional<std::int64_t> limit) {
  if (multiplexing) return 0;
  return std::min<std::size_t>(TransferBatch::kBatchConnections,
                               std::clamp(limit ? LimitedShares(*limit) : kFilesInFlight, kFilesInFlightOnASlowLine,
                                          kFilesInFlight));
}

int ReceiveBufferBytes(std::int64_t limit) {
  // A limited transfer goes over HTTP/1.1: one connection per file.
  const auto files = static_cast<std::int64_t>(ConnectionsForFiles(false, limit));
  return static_cast<int>(std::clamp<std::int64_t>(limit / files / 4, kMinReceiveBufferBytes, kMaxReceiveBufferBytes));
}

std::size_t FilesInFlight(const LineState& line) {
  const std::size_t protocolLimit = line.multiplexing ? kFilesInFlight : TransferBatch::kBatchConnections;
  std::size_t shares = 0;
  if (line.limit) {
    shares = LimitedShares(*line.limit);
  } else {
    // The time is floored at 1 ms so a line not yet timed divides safely; with no bytes yet,
    // shares are 0 and the clamp raises them to two.
    shares = static_cast<std::size_t>(static_cast<double>(line.bytesArrived) / std::max(line.seconds, 0.001) /
                                      kShareBytesPerSecond);
  }
  return std::min(protocolLimit, std::clamp(shares, kFilesInFlightOnASlowLine, kFilesInFlight));
}

bool DownloadAdmission::MayStart(const PatchEntry& entry, std::size_t running) {
  const std::lock_guard lock(mutex_);
  if (busy_.contains(entry.path)) return false;
  // Large files are bounded by their count alone, since their bodies go to disk, not memory.
  if (FetchSize(entry) >= kExpandWhileDownloadingBytes) return largeHeld_ < kLargeFilesInFlight;
  // With nothing running, a file starts even when its body alone exceeds the memory bound, so one
  // big small file cannot wait forever.
  return running == 0 || memoryHeld_ + FetchSize(entry) <= kMemoryBodiesBytes;
}

void DownloadAdmission::Hold(const PatchEntry& entry) {
  const std::lock_guard lock(mutex_);
  busy_.insert(entry.path);
  if (FetchSize(entry) >= kExpandWhileDownloadingBytes) ++largeHeld_;
}

void DownloadAdmission::HoldMemory(FileDownload& download) {
  const std::lock_guard lock(mutex_);
  // The amount is stored in the download so that Release subtracts exactly what was added here.
  download.memoryCounted = FetchSize(download);
  memoryHeld_ += download.memoryCounted;
}

void DownloadAdmission::Release(const FileDownload& download) {
  const std::lock_guard lock(mutex_);
  busy_.erase(download.entry.path);
  // The download's memory flag decides which counter gets its share back.
  if (download.memory) {
    memoryHeld_ -= download.memoryCounted;
  } else {
    --largeHeld_;
  }
}

}  // namespace vexmor
