/*
 * Tests the patcher's user-facing message formatters and its address rule, each as a pure function
 * driven by a table of cases. Failure lists, the launcher-update title and the disk-space message
 * are compared as exact wide strings. ApplyAddressRule is checked for each stage at counts 1, 2
 * and 3. The case name or value is streamed into each expectation, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "patcher/address_rule.h"
#include "patcher/messages.h"

namespace vexmor {
namespace {

// Produces failed + clean entries, all needing an update, with the failures at the even indexes.
// For failed=3 and clean=4, the seven entries fail at 0, 2 and 4. Index 6 is clean because 6/2 = 3
// is not below 3. All failures appear only if clean >= failed - 1.
std::vector<PatchEntry> EntriesWithFailures(int failed, int clean) {
  std::vector<PatchEntry> entries;
  for (int i = 0; i < failed + clean; ++i) {
    PatchEntry entry;
    entry.path = "Vexmor/file" + std::to_string(i) + ".bin";
    entry.needsUpdate = true;
    entry.failed = i % 2 == 0 && i / 2 < failed;  // failures interleaved with clean entries
    entry.errorText = L"verification is failed";
    entries.push_back(entry);
  }
  return entries;
}

// The expected strings show the layout. After the heading and an empty line come three line slots
// joined by newlines, and empty slots still leave their newline: "none" gives "\n\n\n". Past
// three, an empty line and "... and N more." follow, with N = 5 - 3 = 2. Clean entries such as
// file1 and file3 never appear.
TEST(FormatFailureList, ShowsThreeLinesAndCountsTheRest) {
  const std::wstring heading = L"Following files could not be updated:\n";
  struct Case {
    const char* name;
    int failed;
    std::wstring expected;
  } cases[] = {
      {"none", 0, heading + L"\n\n\n"},
      {"one", 1, heading + L"\nVexmor/file0.bin (Error: verification is failed)\n\n"},
      {"three", 3,
       heading + L"\nVexmor/file0.bin (Error: verification is failed)\nVexmor/file2.bin (Error: verification is "
                 L"failed)\nVexmor/file4.bin (Error: verification is failed)"},
      {"five", 5,
       heading + L"\nVexmor/file0.bin (Error: verification is failed)\nVexmor/file2.bin (Error: verification is "
                 L"failed)\nVexmor/file4.bin (Error: verification is failed)\n\n... and 2 more."},
  };
  for (const auto& c : cases) {
    // Passing failed + 1 clean entries gives every failure an even index, with a clean entry after
    // each one.
    EXPECT_EQ(FormatFailureList(EntriesWithFailures(c.failed, c.failed + 1), heading), c.expected) << c.name;
  }
}

// The integer is split into hundreds and a two-digit remainder: 154 gives 1.54, 200 gives 2.00,
// and 5 is zero-padded to 0.05.
TEST(FormatLauncherUpdateTitle, ShowsTheVersionWithTwoDecimals) {
  EXPECT_EQ(FormatLauncherUpdateTitle(154), L"Updating your launcher to v1.54");
  EXPECT_EQ(FormatLauncherUpdateTitle(200), L"Updating your launcher to v2.00");
  EXPECT_EQ(FormatLauncherUpdateTitle(5), L"Updating your launcher to v0.05");
}

TEST(FormatNotEnoughDiskSpace, CountsWholeMegabytesOfTheProgressLineRoundedUp) {
  struct Case {
    std::int64_t missing;
    const wchar_t* expected;
  } cases[] = {
      {1, L"Not enough free disk space: 1 MB more are needed."},
      {1048576, L"Not enough free disk space: 1 MB more are needed."},
      {1048577, L"Not enough free disk space: 2 MB more are needed."},
      {2000000, L"Not enough free disk space: 2 MB more are needed."},  // 1.9 of 1,048,576, not 2 of 1,000,000
      {std::int64_t{5} << 30, L"Not enough free disk space: 5120 MB more are needed."},  // 5 GiB
      {std::int64_t{1} << 40, L"Not enough free disk space: 1048576 MB more are needed."},  // past 32 bits
  };
  // Each case checks the byte count divided by 1,048,576 and rounded up: 1 gives 1, 1048577 gives
  // 2. The 1 << 40 case shows that the count is not held in 32 bits.
  for (const auto& c : cases) EXPECT_EQ(FormatNotEnoughDiskSpace(c.missing), c.expected) << c.missing;
}

// Server-side failures move to the next address at counts 1 and 2 and end the run at 3.
// FilesNotChecked instead starts again from the first address at 3. The remaining stages end the
// run at every count.
TEST(AddressRule, EndsGoesOnOrStartsAgain) {
  using S = PatchStage;
  using N = NextAddress;
  struct Case {
    PatchStage stage;
    N atFirstOrSecond;
    N atThird;
  } cases[] = {
      {S::ServerUnreachable, N::Next, N::EndRun}, {S::NoServer, N::Next, N::EndRun},
      {S::ServerDataFailed, N::Next, N::EndRun},  {S::PatchInfoFailed, N::Next, N::EndRun},
      {S::DownloadIssues, N::Next, N::EndRun},    {S::FilesNotChecked, N::Next, N::First},
      {S::Finished, N::EndRun, N::EndRun},        {S::GameRunning, N::EndRun, N::EndRun},
      {S::LocalIssues, N::EndRun, N::EndRun},     {S::Cancelled, N::EndRun, N::EndRun},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyAddressRule(c.stage, 1), c.atFirstOrSecond) << static_cast<int>(c.stage);
    EXPECT_EQ(ApplyAddressRule(c.stage, 2), c.atFirstOrSecond) << static_cast<int>(c.stage);
    EXPECT_EQ(ApplyAddressRule(c.stage, 3), c.atThird) << static_cast<int>(c.stage);
  }
}

}  // namespace
}  // namespace vexmor
