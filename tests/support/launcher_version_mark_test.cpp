/*
 * Checks that FindLauncherVersionMark returns a version only for a complete mark, meaning the
 * prefix, decimal digits and a NUL, found anywhere among other bytes. Each MarkCase pairs a byte
 * string with the optional version expected back. Several inputs are refused: a bare prefix,
 * digits running to the end or followed by text, zero, a number past 2147483647, and eleven
 * digits. When a broken mark comes first, the next complete one is read.
 */
#include "support/release/launcher_version_mark.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmor {
namespace {

// Copies all 40 bytes of the fixed-size array, so NUL bytes inside the mark stay in the string
// rather than ending it.
std::string Bytes(const std::array<char, 40>& mark) { return std::string(mark.data(), mark.size()); }

const std::string kPrefix(kLauncherVersionMarkPrefix);

struct MarkCase {
  const char* name;
  std::string bytes;
  std::optional<std::int32_t> version;
};

class FindLauncherVersionMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(FindLauncherVersionMarkTest, ReadsOnlyACompleteMark) {
  EXPECT_EQ(FindLauncherVersionMark(GetParam().bytes), GetParam().version);
}

// The name callback turns each case name into its test name, so names must stay unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindLauncherVersionMarkTest,
    testing::Values(
        MarkCase{"TheMarkAmongOtherBytes", std::string("\x7f" "ELF\0\0", 6) + Bytes(LauncherVersionMark(153)) + "code", 153},
        MarkCase{"LargestVersion", Bytes(LauncherVersionMark(2147483647)), 2147483647},
        MarkCase{"NoMark", std::string("\0\0ordinary program\0", 19), std::nullopt},
        MarkCase{"PrefixAloneAsASearchingProgramHoldsIt", kPrefix + '\0', std::nullopt},
        MarkCase{"DigitsRunningToTheEndOfTheFile", kPrefix + "153", std::nullopt},
        MarkCase{"DigitsFollowedByText", kPrefix + "153a" + '\0', std::nullopt},
        MarkCase{"Zero", Bytes(LauncherVersionMark(0)), std::nullopt},
        MarkCase{"BeyondTheLargestNumber", kPrefix + "2147483648" + '\0', std::nullopt},
        MarkCase{"ElevenDigits", kPrefix + "00000000153" + '\0', std::nullopt},
        MarkCase{"FirstCompleteMarkCounts", kPrefix + '\0' + Bytes(LauncherVersionMark(154)) +
                                                Bytes(LauncherVersionMark(155)),
                 154}),
    [](const testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vexmor
