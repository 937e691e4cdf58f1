/*
 * Checks the fixed-size line that crash reports are built in: each call appends to the line and
 * returns it so calls chain, View shows the text so far, times come out in UTC in the log's
 * format, numbers are padded to a width, and text past the space is dropped.
 */
#include "platform/system/crash_line.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vexmor::platform {
namespace {

TEST(CrashLine, TimesAreWrittenInUtcAsTheLogStartsItsLines) {
  const struct {
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951868799, "2000-02-29T23:59:59Z"},   // a leap day of a century divisible by 400
      {4107542400, "2100-03-01T00:00:00Z"},  // no leap day in 2100
      {2147483648, "2038-01-19T03:14:08Z"},  // past what 32 bits of seconds hold
      {1797175280, "2026-12-13T15:21:20Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CrashLine().Time(UtcTimeOf(c.seconds)).View(), c.expected) << c.seconds;
  }
}

TEST(CrashLine, NumbersAreWrittenWithLeadingZerosToTheirWidth) {
  EXPECT_EQ(CrashLine().Decimal(0).View(), "0");
  EXPECT_EQ(CrashLine().Decimal(11).View(), "11");
  EXPECT_EQ(CrashLine().Decimal(7, 2).View(), "07");
  EXPECT_EQ(CrashLine().Decimal(123, 2).View(), "123");
  EXPECT_EQ(CrashLine().Decimal(UINT64_MAX).View(), "18446744073709551615");
  EXPECT_EQ(CrashLine().Hex(0xC0000005, 8).View(), "C0000005");
  EXPECT_EQ(CrashLine().Hex(0x7FF6'0000'1A2B, 16).View(), "00007FF600001A2B");
  // Hex keeps only the lowest width digits: 0x123456789 has nine, so the leading 1 is lost and
  // 23456789 remains.
  EXPECT_EQ(CrashLine().Hex(0x1'2345'6789, 8).View(), "23456789");
}

TEST(CrashLine, TextBeyondItsSpaceIsLeftOut) {
  CrashLine line;
  const std::string half(200, 'x');
  line.Text(half).Text(half).Decimal(42);
  // The second run of 200 fits only 56 more to reach 256, and the 42 after it finds no space at
  // all.
  EXPECT_EQ(line.View(), std::string(256, 'x'));
}

}  // namespace
}  // namespace vexmor::platform
