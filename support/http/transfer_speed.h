#pragma once

#include <cstdint>
#include <deque>

namespace vexmor {

// The speed shown for a byte count that transfers raise. It is sampled at most every
// kSampleIntervalMs and is the growth from the oldest to the newest sample of the last
// kWindowMs: five seconds even out the bursts of many transfers in flight and of a rate limit's
// turns, and still show a change of the line within a few seconds.
class TransferSpeed {
 public:
  static constexpr std::int64_t kSampleIntervalMs = 500;
  static constexpr std::int64_t kWindowMs = 5000;

  // Takes a sample of `count` at `nowMs` when one is due. A count of another series (it counts
  // something else now), one below the last sample, or a clock set back starts the samples over.
  void Sample(std::int64_t nowMs, std::int64_t count, int series);
  // Back to no sample, at the start of a run.
  void Restart();
  // As of the last sample; 0 until two samples of one series.
  double BytesPerSecond() const { return bytesPerSecond_; }

 private:
  struct Point {
    std::int64_t timeMs;
    std::int64_t count;
  };

  std::deque<Point> points_;  // oldest first; the oldest is at or before the window's start
  int series_ = 0;
  double bytesPerSecond_ = 0;
};

}  // namespace vexmor
