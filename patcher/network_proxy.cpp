/*
 * Sets the transfer proxy from the command line or else from Launcher.ini, records which of the
 * two named it, and always attaches the current user's system proxy settings.
 */
#include "patcher/network_proxy.h"

#include "patcher/version_records.h"
#include "platform/system/profile_file.h"
#include "platform/system/system_proxy.h"

namespace vexmor {

void ApplyProxy(EngineConfig& config, const std::optional<std::string>& commandLineProxy) {
  if (commandLineProxy) {
    config.transfer.proxy = *commandLineProxy;
    config.transfer.proxyNamedBy = "--proxy";
  } else {
    config.transfer.proxy =
        platform::ReadProfileString(*config.env, LauncherIniPath(config.launcherFolder), "Network", "Proxy", "");
    config.transfer.proxyNamedBy = "Proxy= in Launcher.ini";
  }
  // An empty value from either source, including an empty --proxy, leaves no source named.
  if (config.transfer.proxy.empty()) config.transfer.proxyNamedBy.clear();
  config.transfer.systemProxy = platform::SystemProxy::ForCurrentUser();
}

}  // namespace vexmor
