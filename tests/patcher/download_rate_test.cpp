/*
 * Checks how ApplyDownloadLimit sets the file transfer rate: each case writes an optional
 * Launcher.ini to a temporary folder, points the config at it, applies an optional command-line
 * value and reads back bytes per second. Per the table, the command line wins over the file, the
 * file's key counts only in the Network section (matched regardless of case), values are KiB per
 * second, zero, negative, non-numeric or too-large values leave no limit, and values under 16
 * become 16.
 */
#include "patcher/download_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

struct LimitCase {
  const char* name;
  const char* ini;  // nullptr: no "Launcher.ini"
  // std::nullopt means no value was given; a given 0 removes the file's limit.
  std::optional<std::int64_t> commandLine;
  std::int64_t expectedBytesPerSecond;  // 0: unlimited
};

class DownloadLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DownloadLimit, ComesFromTheCommandLineOrElseTheIni) {
  const test::TempDir folder;
  if (GetParam().ini) test::WriteFile(folder / "Launcher.ini", GetParam().ini);
  EngineConfig config;
  config.launcherFolder = folder.path();
  ApplyDownloadLimit(config, GetParam().commandLine);
  const auto& limit = config.transfer.fileRateLimit;
  // An absent limit reads as 0, the same as unlimited.
  EXPECT_EQ(limit ? limit->BytesPerSecond() : 0, GetParam().expectedBytesPerSecond);
}

const LimitCase kLimitCases[] = {
    {"NoFile", nullptr, std::nullopt, 0},
    {"NoKey", "[Patch]\nVersion=3\n", std::nullopt, 0},
    {"KeyInAnotherSection", "[Patch]\nMaxDownloadKiBps=64\n", std::nullopt, 0},
    {"Set", "[Patch]\nVersion=3\n[network]\nmaxdownloadkibps=64\n", std::nullopt, 64 * 1024},
    {"Zero", "[Network]\nMaxDownloadKiBps=0\n", std::nullopt, 0},
    {"Negative", "[Network]\nMaxDownloadKiBps=-64\n", std::nullopt, 0},
    {"NotANumber", "[Network]\nMaxDownloadKiBps=fast\n", std::nullopt, 0},
    {"BeyondTheIntegerRange", "[Network]\nMaxDownloadKiBps=99999999999\n", std::nullopt, 0},
    {"BelowTheLeastIsRaised", "[Network]\nMaxDownloadKiBps=2\n", std::nullopt, 16 * 1024},
    {"CommandLineWithoutFile", nullptr, 100, 100 * 1024},
    {"CommandLineOverridesTheFile", "[Network]\nMaxDownloadKiBps=64\n", 1000, 1000 * 1024},
    {"CommandLineZeroLiftsTheFilesLimit", "[Network]\nMaxDownloadKiBps=64\n", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Sources, DownloadLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexmor
