// The retry policy for files another program holds for a moment: which refusals are retried, the
// pauses, the bound and the cancel, on a clock that waits for nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/system/transient_retry.h"

namespace vexmor::platform {
namespace {

using std::chrono::milliseconds;

// Time passes only when told: in the waits, and by `attemptCost` in each attempt.
class FakeTimer final : public RetryTimer {
 public:
  std::chrono::steady_clock::time_point Now() override { return now; }
  void Wait(milliseconds pause, const std::atomic<bool>*) override {
    pauses.push_back(pause.count());
    now += pause;
    if (cancelAfterWaits && static_cast<int>(pauses.size()) == cancelAfterWaits) cancelFlag = true;
  }

  std::chrono::steady_clock::time_point now{};
  std::vector<long long> pauses;
  int cancelAfterWaits = 0;  // sets cancelFlag at the end of that wait
  std::atomic<bool> cancelFlag{false};
};

// An operation that is refused `transient` times for a moment, then ends with `last`.
struct Scripted {
  int transient;
  AttemptResult last;
  milliseconds attemptCost;
  int attempts = 0;

  AttemptResult operator()(FakeTimer& timer) {
    ++attempts;
    timer.now += attemptCost;
    return attempts <= transient ? AttemptResult::Transient : last;
  }
};

TEST(TransientRetry, PausesDoubleFromFiftyMillisecondsAndStopAtTheBound) {
  struct Case {
    const char* name;
    int transient;
    AttemptResult last;
    milliseconds attemptCost;
    bool done;
    int attempts;
    std::vector<long long> pauses;
  } cases[] = {
      {"done at once", 0, AttemptResult::Done, milliseconds(0), true, 1, {}},
      {"failed at once", 0, AttemptResult::Failed, milliseconds(0), false, 1, {}},
      {"three brief refusals, then done", 3, AttemptResult::Done, milliseconds(0), true, 4, {50, 100, 200}},
      {"a brief refusal, then a lasting failure", 1, AttemptResult::Failed, milliseconds(0), false, 2, {50}},
      // The last pause is cut so that the last attempt starts 5 s after the first.
      {"refused for good", 1000, AttemptResult::Done, milliseconds(0), false, 8, {50, 100, 200, 400, 800, 1600, 1850}},
      // Slow attempts count against the bound too.
      {"refused for good, each attempt taking 2 s", 1000, AttemptResult::Done, milliseconds(2000), false, 3, {50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTimer timer;
    Scripted operation{c.transient, c.last, c.attemptCost};
    EXPECT_EQ(RetryTransientFailures([&] { return operation(timer); }, nullptr, timer), c.done);
    EXPECT_EQ(operation.attempts, c.attempts);
    EXPECT_EQ(timer.pauses, c.pauses);
  }
}

TEST(TransientRetry, ACancelEndsTheWaitingWithoutAnotherAttempt) {
  FakeTimer timer;
  timer.cancelAfterWaits = 2;
  Scripted operation{1000, AttemptResult::Done, milliseconds(0)};
  EXPECT_FALSE(RetryTransientFailures([&] { return operation(timer); }, &timer.cancelFlag, timer));
  EXPECT_EQ(operation.attempts, 2);
  EXPECT_EQ(timer.pauses, (std::vector<long long>{50, 100}));

  // Cancelled before: one attempt, and no wait after a refusal.
  FakeTimer cancelled;
  cancelled.cancelFlag = true;
  Scripted refused{1000, AttemptResult::Done, milliseconds(0)};
  EXPECT_FALSE(RetryTransientFailures([&] { return refused(cancelled); }, &cancelled.cancelFlag, cancelled));
  EXPECT_EQ(refused.attempts, 1);
  EXPECT_TRUE(cancelled.pauses.empty());
  // A cancel does not stop an operation that needs no retry.
  Scripted plain{0, AttemptResult::Done, milliseconds(0)};
  EXPECT_TRUE(RetryTransientFailures([&] { return plain(cancelled); }, &cancelled.cancelFlag, cancelled));
}

TEST(TransientRetry, TheSystemTimerWaitsAndACancelCutsTheWaitShort) {
  auto& timer = RetryTimer::System();
  std::atomic<bool> cancel{false};
  auto start = timer.Now();
  timer.Wait(milliseconds(30), &cancel);
  EXPECT_GE(timer.Now() - start, milliseconds(30));
  cancel = true;
  start = timer.Now();
  timer.Wait(milliseconds(60000), &cancel);  // would hang the test if the cancel went unseen
  EXPECT_LT(timer.Now() - start, milliseconds(60000));
}

TEST(TransientRetry, OnlyRefusalsThatMayPassByThemselvesAreRetried) {
  struct Case {
    RefusalCause cause;
    bool readOnlyOrFolder;
    AttemptResult expected;
  } cases[] = {
      {RefusalCause::SharingViolation, false, AttemptResult::Transient},
      {RefusalCause::SharingViolation, true, AttemptResult::Transient},
      {RefusalCause::LockViolation, false, AttemptResult::Transient},
      {RefusalCause::AccessDenied, false, AttemptResult::Transient},
      {RefusalCause::AccessDenied, true, AttemptResult::Failed},
      {RefusalCause::Other, false, AttemptResult::Failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyRefusal(c.cause, c.readOnlyOrFolder), c.expected)
        << static_cast<int>(c.cause) << " " << c.readOnlyOrFolder;
  }
}

}  // namespace
}  // namespace vexmor::platform
