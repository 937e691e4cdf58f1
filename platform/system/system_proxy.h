#pragma once

#include <memory>
#include <string>

namespace vexmor::platform {

// The proxy the system's own settings give the current user, as the system's programs read them.
// Windows: the user's Internet settings through WinHTTP (a manual proxy per scheme with its bypass
// list, an auto-config script, automatic detection). Linux has no such settings beside the
// environment's https_proxy and no_proxy, which libcurl reads by itself: there is none.
class SystemProxy {
 public:
  // The current user's settings, read now; null when the system has none to give.
  static std::unique_ptr<SystemProxy> ForCurrentUser();

  virtual ~SystemProxy() = default;

  // The proxy for one HTTPS address as libcurl takes it ("http://host:port"), or empty for a direct
  // connection. An auto-config script is run once per scheme, host and port; any thread.
  virtual std::string ProxyFor(const std::string& url) = 0;

  // The settings in words, for the launcher's log.
  virtual std::string Describe() const = 0;
};

// Whether a proxy asking for a login (407) is answered with the player's own logon (Negotiate or
// NTLM), as the system's programs do: Windows, through SSPI. Elsewhere no logon is offered.
bool ProxyLogonWithOwnCredentials();

}  // namespace vexmor::platform
