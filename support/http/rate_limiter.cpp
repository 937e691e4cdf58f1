#include "support/http/rate_limiter.h"

#include <algorithm>

namespace vexmor {

RateLimiter::RateLimiter(std::int64_t bytesPerSecond, Clock::time_point start)
    : bytesPerSecond_(std::max<std::int64_t>(bytesPerSecond, 1)), paidUntil_(start) {}

RateLimiter::Clock::duration RateLimiter::Reserve(std::int64_t bytes, Clock::time_point now) {
  const std::chrono::nanoseconds cost(std::max<std::int64_t>(bytes, 0) * 1'000'000'000 / bytesPerSecond_);
  std::lock_guard lock(mutex_);
  // Time idle refills the bucket, up to full: a debt never turns into credit beyond the burst.
  paidUntil_ = std::max(paidUntil_, now) + cost;
  return std::max<Clock::duration>(paidUntil_ - kBurst - now, Clock::duration::zero());
}

bool RateTurn::Admit(std::int64_t bytes, RateLimiter::Clock::time_point now) {
  if (bytes > paid_) {
    due_ = std::max(due_, now + limiter_.Reserve(bytes - paid_, now));
    paid_ = bytes;
  }
  if (now < due_) return false;
  paid_ -= bytes;
  return true;
}

}  // namespace vexmor
