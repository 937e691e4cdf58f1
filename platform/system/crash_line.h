#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexmor::platform {

// A moment in UTC, broken down as the crash log writes it.
struct UtcTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// The UTC time `seconds` after 1970-01-01T00:00:00Z.
UtcTime UtcTimeOf(std::int64_t seconds);

// A line of the crash log, built in place: a crash handler may neither allocate nor call the C
// library's formatting. What does not fit is left out.
class CrashLine {
 public:
  CrashLine& Text(std::string_view text);
  // `value` in decimal, with leading zeros to at least `width` digits.
  CrashLine& Decimal(std::uint64_t value, int width = 1);
  // `value` in upper-case hexadecimal, exactly its last `digits` digits.
  CrashLine& Hex(std::uint64_t value, int digits);
  // As the log starts its lines: 2026-12-13T15:21:20Z
  CrashLine& Time(const UtcTime& time);

  std::string_view View() const { return {buffer_, size_}; }

 private:
  CrashLine& Digits(std::uint64_t value, unsigned base, int width);

  char buffer_[256];
  std::size_t size_ = 0;
};

}  // namespace vexmor::platform
