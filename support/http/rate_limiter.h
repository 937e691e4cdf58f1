#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace vexmor {

// Holds the bytes that several transfers receive together to one rate: a token bucket that lends
// ahead, so that pieces asked for at once are paid for one after another, in the order asked.
// Safe to use from several threads.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // What may pass at once after a pause, as time at the rate: enough to pass libcurl's pieces
  // without a wait each at high rates, short enough that a limit holds over a few seconds.
  static constexpr std::chrono::milliseconds kBurst{250};

  // The bucket starts full at `start`.
  RateLimiter(std::int64_t bytesPerSecond, Clock::time_point start);

  // Takes `bytes` (a piece of a body; at most a few gigabytes) from the budget; returns how long
  // after `now` they may be used, zero when the bucket held them.
  Clock::duration Reserve(std::int64_t bytes, Clock::time_point now);

  std::int64_t BytesPerSecond() const { return bytesPerSecond_; }

 private:
  const std::int64_t bytesPerSecond_;
  std::mutex mutex_;
  Clock::time_point paidUntil_;  // when everything taken so far is paid for; the bucket is full from then
};

// One transfer's turns under a limiter shared with others. A piece that is not yet due is held
// back (the transfer pauses) and offered again when its turn has come, sometimes with more bytes
// behind it: what was paid for once is never paid again. Used by the one thread driving the
// transfer.
class RateTurn {
 public:
  explicit RateTurn(RateLimiter& limiter) : limiter_(limiter) {}

  // Whether a piece of `bytes` may be taken at `now`; when not, it may be from Due() on.
  bool Admit(std::int64_t bytes, RateLimiter::Clock::time_point now);
  RateLimiter::Clock::time_point Due() const { return due_; }
  std::int64_t BytesPerSecond() const { return limiter_.BytesPerSecond(); }

 private:
  RateLimiter& limiter_;
  std::int64_t paid_ = 0;  // bytes paid for and not yet taken
  RateLimiter::Clock::time_point due_{};
};

}  // namespace vexmor
