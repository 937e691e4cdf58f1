/*
 * Tests the helpers behind the launcher's status texts. ItemName shortens a path to its last
 * component, and ItemHead picks the label that fits the stage. TransferSpeed turns sampled byte
 * counts into a speed over a sliding window, and SampleSpeedMBps chooses which counter feeds it
 * for each stage. PhaseLabel formats the file count, the megabytes and the minutes left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/status_texts.h"

namespace vexmor {
namespace {

TEST(ItemName, ShowsTheLastComponentOrItsTail) {
  EXPECT_EQ(ItemName(L"Vexmor/system/data.bin"), L"data.bin");
  EXPECT_EQ(ItemName(L"Vexmor/abcdefghijklmnopqrstuvwxy"), L"abcdefghijklmnopqrstuvwxy");  // 25: whole
  // At 26 letters the name no longer fits, so it becomes "..." followed by its last 25 letters.
  EXPECT_EQ(ItemName(L"Vexmor/abcdefghijklmnopqrstuvwxyz"), L"...bcdefghijklmnopqrstuvwxyz");
}

TEST(ItemHead, DependsOnTheStage) {
  EXPECT_EQ(ItemHead(PatchStage::UpdatingLauncher, L"Launcher Update", L"x"), L"Downloading: Vexmor.exe");
  EXPECT_EQ(ItemHead(PatchStage::CheckingFiles, L"Vexmor/a.pak", L"x"), L"Checking: a.pak");
  EXPECT_EQ(ItemHead(PatchStage::DownloadingFiles, L"Vexmor/a.pak", L"x"), L"Updating: a.pak");
  // A stage with no item of its own keeps the head it was given.
  EXPECT_EQ(ItemHead(PatchStage::FetchingPatchInfo, L"Vexmor/a.pak", L"previous"), L"previous");
}

TEST(TransferSpeed, SamplesWhenDueOverTheLastWindowAndStartsOverForAnotherCount) {
  TransferSpeed speed;
  speed.Sample(1'000'000, 1000, 7);
  EXPECT_EQ(speed.BytesPerSecond(), 0) << "one sample tells no speed";
  // Only 400 ms have passed since the first sample, so this count is not taken at all. The next
  // check's 2000 comes from (3000 - 1000) bytes over one second.
  speed.Sample(1'000'400, 5'000'000, 7);
  EXPECT_EQ(speed.BytesPerSecond(), 0) << "not yet due";
  speed.Sample(1'001'000, 1000 + 2000, 7);
  EXPECT_DOUBLE_EQ(speed.BytesPerSecond(), 2000);
  // Ten seconds at 1000 bytes a second after a burst: the burst leaves the window.
  for (int i = 1; i <= 20; ++i) speed.Sample(1'001'000 + i * 501, 3000 + i * 501, 7);
  // Twenty samples, each 501 bytes after 501 ms, span about ten seconds at 1000 bytes a second.
  EXPECT_DOUBLE_EQ(speed.BytesPerSecond(), 1000);

  struct Case {
    const char* name;
    std::int64_t atMs, count;
    int series;
  } restarts[] = {
      {"a lower count", 1'020'000, 10, 7},
      {"another series", 1'020'000, 100'000, 8},
      {"a clock set back", 900'000, 100'000, 7},
  };
  for (const auto& c : restarts) {
    // Each case works on a copy, so every restart begins from the same history.
    TransferSpeed restarted = speed;
    restarted.Sample(c.atMs, c.count, c.series);
    EXPECT_EQ(restarted.BytesPerSecond(), 0) << c.name;
    restarted.Sample(c.atMs + 1000, c.count + 500, c.series);
    // The second sample adds 500 bytes over 1000 ms, which gives 500.
    EXPECT_DOUBLE_EQ(restarted.BytesPerSecond(), 500) << c.name << ": measured from the new start only";
  }
}

// One scenario of transfers running in parallel, with an optional shared bandwidth limit.
struct DownloadCase {
  const char* name;
  int filesInFlight;
  std::int64_t bytesPerSecondEach;  // what each transfer would get on its own
  std::int64_t limit;               // bytes per second for all together; 0: none
};

class ShownSpeed : public ::testing::TestWithParam<DownloadCase> {};

// A download simulated against a synthetic clock: transfers in flight hand over their bytes in
// pieces (a limit's quarter-second pieces, else libcurl's 16 KiB), files of 1 MiB end and the
// next start, and the window samples at every frame tick of 60 Hz. From one window on, the speed
// shown stays within 20 % of the true growth of the byte count.
TEST_P(ShownSpeed, FollowsTheGrowthOfEveryTransfersBytes) {
  const DownloadCase& c = GetParam();
  // A limit is shared evenly among the transfers. For FourFilesUnderALimit that is 64 KiB / 4 = 16
  // KiB each, against the 1 MiB each could get alone.
  const std::int64_t fair = c.limit > 0 ? c.limit / c.filesInFlight : c.bytesPerSecondEach;
  const std::int64_t each = std::min(c.bytesPerSecondEach, fair);
  const double truth = static_cast<double>(each * c.filesInFlight);
  // Under the lowest limit with two files, the piece is clamp(16 KiB / 4, 1024, 16384) = 4096
  // bytes.
  const std::int64_t piece = c.limit > 0 ? std::clamp<std::int64_t>(c.limit / 4, 1024, 16384) : 16384;
  constexpr std::int64_t kFileBytes = 1 << 20;
  constexpr std::int64_t kFrameMs = 16;

  struct Transfer {
    double credit;          // bytes received and not yet handed over
    std::int64_t fileDone;  // of its current file
  };
  std::vector<Transfer> transfers;
  // Started one after another, so that their pieces do not all land at once.
  for (int i = 0; i < c.filesInFlight; ++i) transfers.push_back({static_cast<double>(piece) * i / c.filesInFlight, 0});
  std::int64_t bytesDone = 0;
  TransferSpeed speed;
  // The clock starts at a large wall-clock value and runs for 30 simulated seconds in 16 ms
  // frames.
  for (std::int64_t nowMs = 1'800'000'000'000, end = nowMs + 30'000, first = nowMs; nowMs < end; nowMs += kFrameMs) {
    for (auto& transfer : transfers) {
      transfer.credit += static_cast<double>(each) * kFrameMs / 1000.0;
      while (transfer.credit >= static_cast<double>(piece)) {
        transfer.credit -= static_cast<double>(piece);
        bytesDone += piece;
        transfer.fileDone += piece;
        // The front transfer's counter drops back to zero at each new file while bytesDone keeps
        // growing. The shown speed must therefore follow bytesDone, not the file counter.
        if (transfer.fileDone >= kFileBytes) transfer.fileDone = 0;  // the next file
      }
    }
    const double shown =
        SampleSpeedMBps(speed, nowMs, PatchStage::DownloadingFiles, transfers.front().fileDone, bytesDone) * 1048576.0;
    // The first window and one extra second are not checked, so the window can fill first.
    if (nowMs - first < TransferSpeed::kWindowMs + 1000) continue;
    ASSERT_NEAR(shown, truth, 0.2 * truth) << "at " << nowMs - first << " ms";
  }
}

const DownloadCase kDownloadCases[] = {
    {"OneFileAlone", 1, 1 << 20, 0},
    {"EightFilesOfAModestLine", 8, 50 << 10, 0},
    {"TwentyFourFilesSharingAThirdOfAMegabyte", 24, 15 << 10, 0},
    {"SixtyFourStreamsOfAFastLine", 64, 1 << 20, 0},
    {"FourFilesUnderALimit", 4, 1 << 20, 64 << 10},
    {"TwoFilesUnderTheLowestLimit", 2, 1 << 20, 16 << 10},
    {"SixteenFilesUnderTheLowestLimit", 16, 1 << 20, 16 << 10},
    {"ALimitAboveTheLine", 6, 100 << 10, 4 << 20},
};

INSTANTIATE_TEST_SUITE_P(Downloads, ShownSpeed, ::testing::ValuesIn(kDownloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShownSpeed, FollowsTheLaunchersOwnFileWhileItUpdatesItselfAndTheBytesCheckedWhileChecking) {
  TransferSpeed speed;
  SampleSpeedMBps(speed, 1000, PatchStage::UpdatingLauncher, 0, 0);
  EXPECT_DOUBLE_EQ(SampleSpeedMBps(speed, 2000, PatchStage::UpdatingLauncher, 3 << 20, 0), 3.0);
  // With the count back at 0, the speed starts over. The next sample then measures 40 MiB of
  // checked bytes in one second, which gives 40.0.
  SampleSpeedMBps(speed, 3000, PatchStage::CheckingFiles, 0, 0);
  EXPECT_DOUBLE_EQ(SampleSpeedMBps(speed, 4000, PatchStage::CheckingFiles, 1 << 20, 40 << 20), 40.0);
}

TEST(PhaseLabel, CountsFilesMegabytesAndMinutes) {
  struct Case {
    const char* name;
    std::int64_t done, total;
    double speed;
    std::wstring expected;
  } cases[] = {
      {"no speed yet", 0, 800 * 1048576LL, 0.0, L"File 3 of 120 (0 of 800 MB, 0 minutes remaining)"},
      {"one and a half minutes", 0, 90 * 1048576LL, 1.0, L"File 3 of 120 (0 of 90 MB, 1 minute remaining)"},
      {"under a minute", 0, 54 * 1048576LL, 1.0, L"File 3 of 120 (0 of 54 MB, 0 minutes remaining)"},
      {"two minutes", 0, 120 * 1048576LL, 1.0, L"File 3 of 120 (0 of 120 MB, 2 minutes remaining)"},
      {"truncated megabytes", 1048575, 2 * 1048576LL - 1, 1.0, L"File 3 of 120 (0 of 1 MB, 0 minutes remaining)"},
      {"more done than listed", 5 * 1048576LL, 4 * 1048576LL, 1.0, L"File 3 of 120 (5 of 4 MB, 0 minutes remaining)"},
      {"a stall's 1 byte in five seconds", 0, 1000 * 1048576LL, 1.0 / 5 / 1048576,
       L"File 3 of 120 (0 of 1000 MB, 87381333 minutes remaining)"},
  };
  // 90 MB at 1 MB/s is 90 s, shown as 1 minute. 1000 MB at 1/5/1048576 MB/s takes 5242880000 s,
  // and 5242880000 s / 60 is 87381333 whole minutes.
  for (const auto& c : cases) EXPECT_EQ(PhaseLabel(3, 120, c.done, c.total, c.speed), c.expected) << c.name;

  // The speed is shown with two decimals.
  EXPECT_EQ(SpeedText(1.234), L" (1.23 MB/s)");
}

}  // namespace
}  // namespace vexmor
