#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmor::publish {

// Without --expires-in-days, `build` and `renew` give a release this long. A mirror frozen at a
// release holds players on it until the release expires: a month bounds that, and leaves a weekly
// `renew` three chances to fail before players notice.
constexpr std::int32_t kDefaultExpiryDays = 30;

// The value of --expires-in-days: a number of days from 1 to 3650, or nothing.
std::optional<std::int32_t> ParseExpiryDays(std::string_view text);

// What to say when ParseExpiryDays gives nothing.
std::string ExpiryDaysProblem();

// The moment `days` from now, as the release document writes it.
std::string ExpiryFromNow(std::int32_t days);

}  // namespace vexmor::publish
