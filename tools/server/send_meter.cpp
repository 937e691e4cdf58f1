#include "tools/server/send_meter.h"

namespace vexmor {

void SendMeter::Add(std::int64_t bytes) {
  const auto now = Clock::now();
  const std::lock_guard lock(mutex_);
  pieces_.emplace_back(now, bytes);
}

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

}  // namespace vexmor
