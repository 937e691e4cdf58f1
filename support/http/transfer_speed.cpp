/*
 * Holds timed samples of one byte count in a deque, adds one only after kSampleIntervalMs has
 * passed, trims those older than the window and derives the speed from the first and last kept.
 */
#include "support/http/transfer_speed.h"

namespace vexmor {

void TransferSpeed::Sample(std::int64_t nowMs, std::int64_t count, int series) {
  if (!points_.empty()) {
    const Point& last = points_.back();
    if (series == series_ && count >= last.count && nowMs >= last.timeMs) {
      if (nowMs - last.timeMs <= kSampleIntervalMs) return;
    } else {
      Restart();
    }
  }
  series_ = series;
  points_.push_back({nowMs, count});
  while (points_.size() > 2 && points_[1].timeMs <= nowMs - kWindowMs) points_.pop_front();
  const Point& first = points_.front();
  const Point& last = points_.back();
  bytesPerSecond_ = last.timeMs > first.timeMs ? static_cast<double>(last.count - first.count) * 1000.0 /
                                                    static_cast<double>(last.timeMs - first.timeMs)
                                              : 0.0;
}

void TransferSpeed::Restart() {
  points_.clear();
  bytesPerSecond_ = 0;
}

}  // namespace vexmor
