/*
 * Reads and writes UTC times in the exact form "YYYY-MM-DDTHH:MM:SSZ". ParseUtcTime checks the
 * separators against a shape string, reads each number with Digits and lets year_month_day reject
 * impossible dates. FormatUtcTime splits a time into its day and its time of day and prints the
 * same form.
 */
#include "support/release/utc_time.h"

#include <cstdio>

namespace vexmor {
namespace {

// The decimal number of the `digits` characters at text[at]; nullopt unless all are digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t digits) {
  // at + digits must lie within text; ParseUtcTime checks the length before any call.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text) {
  using namespace std::chrono;
  constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // A '0' in kShape marks a digit position, checked later by Digits; every other character must
    // match exactly, so a lower-case 't' or 'z' fails.
    if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
  }
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  // Seconds stop at 59, so a leap second such as "23:59:60" is refused.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() catches days past the end of the month and month 00, such as February 30.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::string FormatUtcTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  // floor rounds down to the start of the day even for times before the epoch, so the time of day
  // is never negative.
  const hh_mm_ss clock{time - day};
  char text[32];
  // For years 0 to 9999 this prints the 20 characters ParseUtcTime expects; the 32-byte buffer
  // leaves room.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace vexmor
