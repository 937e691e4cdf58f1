#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vexmor {

// A moment written as the release document writes it: "YYYY-MM-DDTHH:MM:SSZ", in UTC. Nothing
// else is read: no other separators, offsets, fractions or leap seconds; nullopt for any other text.
std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text);

std::string FormatUtcTime(std::chrono::sys_seconds time);

}  // namespace vexmor
