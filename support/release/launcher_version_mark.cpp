#include "support/release/launcher_version_mark.h"

namespace vexmor {

std::optional<std::int32_t> FindLauncherVersionMark(std::string_view bytes) {
  constexpr std::size_t kMostDigits = 10;
  for (auto at = bytes.find(kLauncherVersionMarkPrefix); at != std::string_view::npos;
       at = bytes.find(kLauncherVersionMarkPrefix, at + 1)) {
    std::size_t end = at + kLauncherVersionMarkPrefix.size();
    std::int64_t version = 0;
    std::size_t digits = 0;
    for (; end < bytes.size() && digits < kMostDigits && bytes[end] >= '0' && bytes[end] <= '9'; ++end, ++digits) {
      version = version * 10 + (bytes[end] - '0');
    }
    // The prefix alone, as a program that searches for marks holds it, is no mark.
    if (digits > 0 && end < bytes.size() && bytes[end] == '\0' && version >= 1 && version <= INT32_MAX) {
      return static_cast<std::int32_t>(version);
    }
  }
  return std::nullopt;
}

}  // namespace vexmor
