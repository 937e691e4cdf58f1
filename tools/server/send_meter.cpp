/*
 * Records each send as a timestamped byte count under one mutex, then derives the total, the
 * busiest window, per-second buckets and the time covered from that list.
 */
#include "tools/server/send_meter.h"

#include <algorithm>

namespace vexmor {

void SendMeter::Add(std::int64_t bytes) {
  const auto now = Clock::now();
  const std::lock_guard lock(mutex_);
  pieces_.emplace_back(now, bytes);
}

// A window slides over the pieces in stored order, dropping older ones; pieces of 10, 20, 30 bytes
// at 0, 1, 2 s with a 2 s window give 50.
std::int64_t SendMeter::MostWithin(Clock::duration window) const {
  const std::lock_guard lock(mutex_);
  std::int64_t most = 0;
  std::int64_t inWindow = 0;
  std::size_t first = 0;
  for (const auto& [time, bytes] : pieces_) {
    inWindow += bytes;
    while (pieces_[first].first <= time - window) inWindow -= pieces_[first++].second;
    most = std::max(most, inWindow);
  }
  return most;
}

std::int64_t SendMeter::Total() const {
  const std::lock_guard lock(mutex_);
  std::int64_t total = 0;
  for (const auto& piece : pieces_) total += piece.second;
  return total;
}

std::vector<std::int64_t> SendMeter::PerSecond() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::int64_t> seconds;
  for (const auto& [time, bytes] : pieces_) {
    // Seconds are truncated from the first piece, so a piece 2.5 s later goes to [2].
    const auto second = static_cast<std::size_t>(
        std::chrono::duration_cast<std::chrono::seconds>(time - pieces_.front().first).count());
    // Growing the vector leaves silent seconds at zero.
    if (second >= seconds.size()) seconds.resize(second + 1);
    seconds[second] += bytes;
  }
  return seconds;
}

SendMeter::Clock::duration SendMeter::Span() const {
  const std::lock_guard lock(mutex_);
  if (pieces_.empty()) return {};
  return pieces_.back().first - pieces_.front().first;
}

}  // namespace vexmor
