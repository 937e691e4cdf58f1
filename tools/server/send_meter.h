#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace vexmor {

// Counts the body bytes a server's connections took, and when: with a small send buffer, what
// crossed the line and when, as a network counter would see it. Safe to use from several threads.
class SendMeter {
 public:
  using Clock = std::chrono::steady_clock;

  void Add(std::int64_t bytes);
  // The most bytes taken within any span of `window`.
  std::int64_t MostWithin(Clock::duration window) const;
  std::int64_t Total() const;
  // The bytes taken in each second from the first piece on: [0] in the first second, and so on.
  std::vector<std::int64_t> PerSecond() const;
  // From the first piece to the last; zero without pieces.
  Clock::duration Span() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::int64_t>> pieces_;
};

}  // namespace vexmor
