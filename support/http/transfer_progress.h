#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vexmor {

// The state one transfer keeps between libcurl's progress reports: it publishes how far the file
// has come to the caller's counters and decides when the transfer must stop (cancelled or stalled).
class TransferProgress {
 public:
  // A monotonic clock, so that setting the wall clock back or forth never looks like a stall.
  using Clock = std::chrono::steady_clock;

  // fileBytes (the file's bytes so far) is raised to from + the bytes received, never lowered;
  // accumulatedBytes grows by as much as it rises. Either may be null.
  TransferProgress(const std::atomic<bool>* cancelFlag, std::atomic<std::int64_t>* fileBytes,
                   std::atomic<std::int64_t>* accumulatedBytes, std::chrono::milliseconds stallTimeout,
                   Clock::time_point start, std::int64_t from = 0);

  // Takes one report of the body bytes received so far; false means: abort the transfer. A
  // transfer heldBack for its turn under the rate limit is waiting by design, not stalled.
  bool Report(std::int64_t received, Clock::time_point now, bool heldBack = false);
  // Whether a report stopped the transfer because nothing arrived for the stall timeout.
  bool Stalled() const { return stalled_; }
  std::chrono::milliseconds StallTimeout() const { return stallTimeout_; }

 private:
  const std::atomic<bool>* cancelFlag_;
  std::atomic<std::int64_t>* fileBytes_;
  std::atomic<std::int64_t>* accumulatedBytes_;
  std::chrono::milliseconds stallTimeout_;
  std::int64_t from_;
  std::int64_t counted_;  // the file's bytes counted so far, by this transfer or earlier ones
  std::int64_t lastReceived_ = 0;
  Clock::time_point lastProgress_;
  bool stalled_ = false;
};

}  // namespace vexmor
