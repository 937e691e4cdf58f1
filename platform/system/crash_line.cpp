/*
 * Formats crash-log lines in CrashLine's fixed buffer, never allocating. Text copies bytes until
 * the buffer is full, Decimal and Hex turn numbers into digits through Digits, and Time chains
 * them into a stamp whose fields come from UtcTimeOf.
 */
#include "platform/system/crash_line.h"

#include <chrono>

namespace vexmor::platform {

UtcTime UtcTimeOf(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
  // floor rounds toward the earlier day, so negative seconds still give a time of day from 0 to
  // 86399: -1 gives 1969-12-31T23:59:59.
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss clock(moment - day);
  return {.year = static_cast<int>(date.year()),
          .month = static_cast<int>(static_cast<unsigned>(date.month())),
          .day = static_cast<int>(static_cast<unsigned>(date.day())),
          .hour = static_cast<int>(clock.hours().count()),
          .minute = static_cast<int>(clock.minutes().count()),
          .second = static_cast<int>(clock.seconds().count())};
}

CrashLine& CrashLine::Text(std::string_view text) {
  for (const char c : text) {
    // Whatever is past the 256th byte is dropped without notice.
    if (size_ == sizeof buffer_) break;
    buffer_[size_++] = c;
  }
  return *this;
}

CrashLine& CrashLine::Decimal(std::uint64_t value, int width) {
  int digits = 1;
  for (std::uint64_t rest = value / 10; rest != 0; rest /= 10) ++digits;
  // The width grows to the value's own digit count, so Decimal never cuts: 2026 at width 2 stays
  // "2026".
  return Digits(value, 10, digits > width ? digits : width);
}

CrashLine& CrashLine::Hex(std::uint64_t value, int digits) { return Digits(value, 16, digits); }

CrashLine& CrashLine::Time(const UtcTime& time) {
  return Decimal(time.year, 4)
      .Text("-")
      .Decimal(time.month, 2)
      .Text("-")
      .Decimal(time.day, 2)
      .Text("T")
      .Decimal(time.hour, 2)
      .Text(":")
      .Decimal(time.minute, 2)
      .Text(":")
      .Decimal(time.second, 2)
      .Text("Z");
}

CrashLine& CrashLine::Digits(std::uint64_t value, unsigned base, int width) {
  char digits[20];  // as many as a 64-bit value has in decimal
  if (width > static_cast<int>(sizeof digits)) width = sizeof digits;
  // Fills from the last digit back, so only the lowest `width` digits remain: Hex(0x1234, 2) gives
  // "34".
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = "0123456789ABCDEF"[value % base];
    value /= base;
  }
  return Text({digits, static_cast<std::size_t>(width)});
}

}  // namespace vexmor::platform
