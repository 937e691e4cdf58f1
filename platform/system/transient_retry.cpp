/*
 * Retries file operations that another program blocks for a moment, with pauses that double from
 * kFirstRetryPause until kRetryBound has passed since the first attempt. ClassifyRefusal turns a
 * system refusal into Transient or Failed. RetryTransientFailures loops on the attempt's result.
 * RetryTimer supplies the clock, and System gives one steady-clock timer shared by every caller.
 */
#include "platform/system/transient_retry.h"

#include <algorithm>
#include <thread>

namespace vexmor::platform {
namespace {

class SystemTimer final : public RetryTimer {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  void Wait(std::chrono::milliseconds pause, const std::atomic<bool>* cancel) override {
    // The cancel flag is a plain atomic that nobody signals: looked at every few milliseconds.
    constexpr std::chrono::milliseconds kSlice{10};
    const auto end = Now() + pause;
    // Sleeps in slices of at most 10 ms, the last one cut to the time left, and checks the flag
    // between slices, so a cancel is seen within about one slice.
    for (auto now = Now(); now < end && !(cancel && cancel->load(std::memory_order_relaxed)); now = Now()) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
  }
};

}  // namespace

AttemptResult ClassifyRefusal(RefusalCause cause, bool targetIsReadOnlyOrFolder) {
  switch (cause) {
    case RefusalCause::SharingViolation:
    case RefusalCause::LockViolation:
      return AttemptResult::Transient;
    case RefusalCause::AccessDenied:
      return targetIsReadOnlyOrFolder ? AttemptResult::Failed : AttemptResult::Transient;
    case RefusalCause::Other:
      break;
  }
  return AttemptResult::Failed;
}

RetryTimer& RetryTimer::System() {
  static SystemTimer timer;
  return timer;
}

bool RetryTransientFailures(const std::function<AttemptResult()>& attempt, const std::atomic<bool>* cancel,
                            RetryTimer& timer) {
  const auto start = timer.Now();
  for (auto pause = kFirstRetryPause;; pause *= 2) {
    const AttemptResult result = attempt();
    if (result != AttemptResult::Transient) return result == AttemptResult::Done;
    // Measured from the first attempt, ignoring the time the attempts themselves take: pauses of
    // 50, 100, 200, 400, 800 and 1600 ms add up to 3150 ms, so the next 3200 ms pause is cut to
    // the 1850 ms left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kRetryBound - (timer.Now() - start));
    if (left <= std::chrono::milliseconds::zero()) return false;
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    timer.Wait(std::min(pause, left), cancel);
    // Checked again after the wait, so a cancel that came during it stops the loop before another
    // attempt.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
  }
}

}  // namespace vexmor::platform
