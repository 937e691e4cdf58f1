#include "platform/system/system_proxy.h"

namespace vexmor::platform {

// The environment's https_proxy and no_proxy are Linux's setting, and libcurl reads them itself.
std::unique_ptr<SystemProxy> SystemProxy::ForCurrentUser() { return nullptr; }

// Nothing answers for the player: no single sign-on is asked of a Linux desktop.
bool ProxyLogonWithOwnCredentials() { return false; }

}  // namespace vexmor::platform
