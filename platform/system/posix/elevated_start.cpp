#include "platform/system/elevated_start.h"

namespace vexmor::platform {

// The launcher runs with the player's own rights here: there is nothing elevated to take over.
std::optional<std::string> SecureElevatedStart(const std::filesystem::path&, const std::vector<std::filesystem::path>&) {
  return std::nullopt;
}

}  // namespace vexmor::platform
