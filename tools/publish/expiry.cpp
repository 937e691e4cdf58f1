#include "tools/publish/expiry.h"

#include <chrono>

#include "support/release/utc_time.h"
#include "tools/publish/arguments.h"

namespace vexmor::publish {
namespace {

// Ten years at most: a longer expiry protects nobody and is more likely a slip than a plan.
constexpr std::int32_t kLongestExpiryDays = 3650;

}  // namespace

std::optional<std::int32_t> ParseExpiryDays(std::string_view text) {
  const auto days = ParsePositiveNumber(text);
  return days && *days <= kLongestExpiryDays ? days : std::nullopt;
}

std::string ExpiryDaysProblem() {
  return "--expires-in-days must be a number of days from 1 to " + std::to_string(kLongestExpiryDays);
}

std::string ExpiryFromNow(std::int32_t days) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return FormatUtcTime(now + std::chrono::days{days});
}

}  // namespace vexmor::publish
