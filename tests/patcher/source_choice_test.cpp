#include "patcher/source_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vexmor {
namespace {

using namespace std::chrono_literals;
using Clock = SourceChoice::Clock;

// Three addresses, the first one watched, driven by a synthetic clock in steps of 100 ms.
class Drive {
 public:
  // Address 0 brings `bytesPerSecond` for `time`, busy throughout.
  void Run(double bytesPerSecond, Clock::duration time) {
    for (auto end = now + time; now < end;) {
      now += 100ms;
      bytes[0] += static_cast<std::int64_t>(bytesPerSecond / 10);
      choice.Sample(bytes, {true, false, false}, now);
    }
  }
  // Sends the due probe, which brings `bytes` in `time`; nullopt when none was due.
  std::optional<bool> ProbeBringing(std::int64_t probeBytes, Clock::duration time, double watchedRate) {
    const auto probe = choice.ProbeDue();
    if (!probe) return std::nullopt;
    probes.push_back(probe->to);
    choice.ProbeStarted(*probe, now);
    Run(watchedRate, time);
    return choice.ProbeEnded(probeBytes, now);
  }

  SourceVerdicts verdicts;
  SourceChoice choice{{"a", "b", "c"}, verdicts};
  Clock::time_point now{};
  std::vector<std::int64_t> bytes{0, 0, 0};
  std::vector<std::size_t> probes;  // the addresses probed, in order
};

struct Case {
  const char* name;
  double before;               // bytes per second of the first address for the first 10 s
  double then;                 // and for the next 10 s
  std::int64_t probeBytes;     // what each probe brings
  Clock::duration probeTime;   // in this time
  std::vector<std::size_t> probes;  // expected
  std::size_t preferred;            // expected at the end
};

class SourceChoiceRule : public ::testing::TestWithParam<Case> {};

TEST_P(SourceChoiceRule, ProbesOnlyASlowAddressAndLeavesItOnlyForAFarFasterOne) {
  const Case& c = GetParam();
  Drive drive;
  drive.Run(c.before, 10s);
  for (int i = 0; i < 5; ++i) {
    drive.ProbeBringing(c.probeBytes, c.probeTime, c.before);
    drive.Run(c.before, 1s);
  }
  drive.Run(c.then, 10s);
  for (int i = 0; i < 5; ++i) {
    drive.ProbeBringing(c.probeBytes, c.probeTime, c.then);
    drive.Run(c.then, 1s);
  }
  EXPECT_EQ(drive.probes, c.probes);
  EXPECT_EQ(drive.choice.Preferred(), c.preferred);
  EXPECT_EQ(drive.choice.Successor(0), c.preferred);
}

const Case kCases[] = {
    // 1.1 KB/s from the first address while the next one gives 1 MiB in a quarter of a second.
    {"ASlowMirrorIsLeftForTheNextAddress", 1100, 1100, 1 << 20, 250ms, {1}, 1},
    // The probe shares a slow line with the transfers it is measured against: never far faster.
    {"AUniformlySlowLineProbesEachAddressOnceAndStays", 20000, 20000, 30000, 2s, {1, 2}, 0},
    {"AFastAddressIsNeverProbed", 10e6, 10e6, 1 << 20, 100ms, {}, 0},
    // Above the floor, but a tenth of what it gave before: a mirror that became slow.
    {"AnAddressFarBelowItsBestIsProbed", 10e6, 500e3, 1 << 20, 100ms, {1}, 1},
    {"AFasterProbeBelowTheWinFactorLoses", 20000, 20000, 2 * 20000 * 2, 2s, {1, 2}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SourceChoiceRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceChoice, NoProbeBeforeTheAddressWasInFlightForAWholeWindow) {
  Drive drive;
  drive.Run(1000, SourceChoice::kWindow - 200ms);
  EXPECT_FALSE(drive.choice.ProbeDue());
  drive.choice.Sample(drive.bytes, {false, false, false}, drive.now += 100ms);  // nothing in flight
  drive.Run(1000, SourceChoice::kWindow - 200ms);
  EXPECT_FALSE(drive.choice.ProbeDue());
  drive.Run(1000, 300ms);
  ASSERT_TRUE(drive.choice.ProbeDue());
  EXPECT_EQ(drive.choice.ProbeDue()->to, 1u);
}

TEST(SourceChoice, AProbeThatFailsLosesAndIsNotRepeated) {
  Drive drive;
  drive.Run(1000, 5s);
  EXPECT_EQ(drive.ProbeBringing(0, 100ms, 1000), false);
  EXPECT_EQ(drive.ProbeBringing(1 << 20, 100ms, 1000), true);
  EXPECT_EQ(drive.probes, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(drive.choice.Preferred(), 2u);
  EXPECT_EQ(drive.choice.Successor(1), 1u) << "only the address left passes its transfers on";
}

TEST(SourceChoice, AProbeIsJudgedAsSoonAsItBroughtEnoughToWin) {
  Drive drive;
  drive.Run(1000, 5s);
  const auto probe = drive.choice.ProbeDue();
  ASSERT_TRUE(probe);
  drive.choice.ProbeStarted(*probe, drive.now);
  const auto winning = static_cast<std::int64_t>(SourceChoice::kWinFactor * 1000 * 2);  // over the probe's 2 s
  EXPECT_FALSE(drive.choice.ProbeSettled(winning - 100, drive.now + 100ms));
  EXPECT_TRUE(drive.choice.ProbeSettled(winning + 100, drive.now + 100ms));
  EXPECT_TRUE(drive.choice.ProbeSettled(0, drive.now + SourceChoice::kProbeTime));
  EXPECT_TRUE(drive.choice.ProbeEnded(winning + 100, drive.now + 100ms));
}

TEST(SourceChoice, ABadAddressIsNeverPreferredProbedOrMovedToAndItsTransfersGoOnElsewhere) {
  Drive drive;
  EXPECT_TRUE(drive.choice.MarkBad(0));
  EXPECT_FALSE(drive.choice.MarkBad(0)) << "known bad already";
  EXPECT_EQ(drive.choice.Preferred(), 1u);
  EXPECT_EQ(drive.choice.Successor(0), 1u);
  EXPECT_TRUE(drive.choice.MarkBad(2));
  // The preferred address turns slow: the only other one is bad, so nothing is probed.
  for (int i = 0; i < 50; ++i) {
    drive.now += 100ms;
    drive.bytes[1] += 100;
    drive.choice.Sample(drive.bytes, {false, true, false}, drive.now);
  }
  EXPECT_FALSE(drive.choice.ProbeDue());
  EXPECT_EQ(drive.choice.Successor(2), 1u);
}

TEST(SourceChoice, WhatOneChoiceLearntHoldsForTheNextAttemptsChoice) {
  Drive drive;
  drive.Run(1000, 5s);
  ASSERT_EQ(drive.ProbeBringing(1 << 20, 100ms, 1000), true);  // address a is left for b
  drive.choice.MarkBad(2);
  // The next attempt tries c, a, b in turn.
  SourceChoice next({"c", "a", "b"}, drive.verdicts);
  EXPECT_EQ(next.Preferred(), 2u) << "c is bad and a was left: files start at b";
  EXPECT_FALSE(next.Usable(0));
  EXPECT_FALSE(next.Usable(1));
}

TEST(SourceChoice, WhenEveryAddressIsBadTheyAreUsedAllTheSame) {
  Drive drive;
  for (std::size_t i = 0; i < 3; ++i) drive.choice.MarkBad(i);
  EXPECT_FALSE(drive.choice.AnyGood());
  EXPECT_TRUE(drive.choice.Usable(1));
  EXPECT_EQ(drive.choice.Successor(1), 1u) << "nothing better to move to";
}

}  // namespace
}  // namespace vexmor
