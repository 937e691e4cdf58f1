#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace vexmor::platform {

// How one attempt of a file operation ended.
enum class AttemptResult {
  Done,
  // Another program has the file open for a moment (an antivirus scanner, the search indexer, a
  // backup tool): the same attempt a little later may succeed.
  Transient,
  Failed,
};

// Why the system refused a file operation, as far as retrying it matters.
enum class RefusalCause {
  SharingViolation,  // another program has it open without sharing it this way
  LockViolation,     // another program has locked a range of it
  AccessDenied,
  Other,
};

// Whether a refusal may pass by itself. "Access denied" is also what a scanner's open and a delete
// still pending give, so it counts too, but not for a read-only file or a folder: those refuse for
// good, and waiting for them would only delay the failure.
AttemptResult ClassifyRefusal(RefusalCause cause, bool targetIsReadOnlyOrFolder);

// The passing of time between attempts; tests give one of their own that waits for nothing.
class RetryTimer {
 public:
  virtual ~RetryTimer() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Waits for `pause`, or less once *cancel (when given) becomes true.
  virtual void Wait(std::chrono::milliseconds pause, const std::atomic<bool>* cancel) = 0;

  // The real clock.
  static RetryTimer& System();
};

// The first pause after a transient failure; each further one is twice the one before.
inline constexpr std::chrono::milliseconds kFirstRetryPause{50};
// How long after its first attempt an operation may still be tried: a scanner holds a file for
// well under a second, and a player waits this long at most for each file held for good.
inline constexpr std::chrono::milliseconds kRetryBound{5000};

// Runs `attempt` until it is Done or Failed. After a Transient result it waits and tries again, as
// long as the next attempt starts within kRetryBound of the first (the last pause is shortened to
// keep to it) and *cancel (when given) is false. True when an attempt was Done.
bool RetryTransientFailures(const std::function<AttemptResult()>& attempt, const std::atomic<bool>* cancel,
                            RetryTimer& timer = RetryTimer::System());

}  // namespace vexmor::platform
