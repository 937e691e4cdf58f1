#include "support/http/rate_limiter.h"

#include <algorithm>
#include <thread>

namespace vexmor {
namespace {

// A cancel is seen within this while a transfer waits for its turn.
constexpr std::chrono::milliseconds kWaitSlice{50};

}  // namespace

RateLimiter::RateLimiter(std::int64_t bytesPerSecond, Clock::time_point start)
    : bytesPerSecond_(std::max<std::int64_t>(bytesPerSecond, 1)), paidUntil_(start) {}

RateLimiter::Clock::duration RateLimiter::Reserve(std::int64_t bytes, Clock::time_point now) {
  const std::chrono::nanoseconds cost(std::max<std::int64_t>(bytes, 0) * 1'000'000'000 / bytesPerSecond_);
  std::lock_guard lock(mutex_);
  // Time idle refills the bucket, up to full: a debt never turns into credit beyond the burst.
  paidUntil_ = std::max(paidUntil_, now) + cost;
  return std::max<Clock::duration>(paidUntil_ - kBurst - now, Clock::duration::zero());
}

bool AwaitRate(RateLimiter& limiter, std::int64_t bytes, const std::atomic<bool>* cancelFlag) {
  const auto start = RateLimiter::Clock::now();
  const auto until = start + limiter.Reserve(bytes, start);
  for (auto now = start; now < until; now = RateLimiter::Clock::now()) {
    // The cancel flag only has to be seen eventually; it orders nothing else.
    if (cancelFlag && cancelFlag->load(std::memory_order_relaxed)) return false;
    std::this_thread::sleep_for(std::min<RateLimiter::Clock::duration>(until - now, kWaitSlice));
  }
  return true;
}

}  // namespace vexmor
