/*
 * Builds the launcher's user-agent string from its version constant and the platform's system and
 * architecture names.
 */
#include "patcher/user_agent.h"

#include "patcher/patcher.h"
#include "platform/system/system_identity.h"

namespace vexmor {

std::string LauncherUserAgent() {
  return "Vexmor-Launcher/" + std::to_string(kLauncherVersion) + " (" + platform::SystemName() + "; " +
         platform::ArchitectureName() + ")";
}

}  // namespace vexmor
