#include "support/http/proxy_options.h"

#include <cstdlib>

#include "support/http/request_options.h"

namespace vexmor {

std::string EnvironmentProxy() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

void SetProxyOptions(CURL* handle, const std::string& url, const TransferSettings& settings) {
  if (!EnvironmentProxy().empty()) return;
  if (!settings.proxy.empty()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy.c_str());
    return;
  }
  if (!settings.systemProxy) return;
  // Empty: a direct connection, as the settings say for this address.
  const std::string proxy = settings.systemProxy->ProxyFor(url);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  if (proxy.empty() || !platform::ProxyLogonWithOwnCredentials()) return;
  // The empty name and password stand for the player's own logon. Never Basic: it would send a
  // password in clear, and there is none to send.
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
  curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
}

namespace {

// The log holds no secret: a proxy's name and password, when its address carries them, stay out.
std::string WithoutCredentials(const std::string& proxy) {
  const std::size_t hostStart = proxy.find("://") == std::string::npos ? 0 : proxy.find("://") + 3;
  const std::size_t at = proxy.find('@', hostStart);
  if (at == std::string::npos || proxy.find('/', hostStart) < at) return proxy;
  return proxy.substr(0, hostStart) + "(credentials)" + proxy.substr(at);
}

}  // namespace

std::string DescribeProxy(const TransferSettings& settings) {
  const char* noProxy = std::getenv("no_proxy");
  if (!noProxy || !*noProxy) noProxy = std::getenv("NO_PROXY");
  const std::string except = noProxy && *noProxy ? std::string(" except for ") + noProxy + " (no_proxy)" : "";
  if (const std::string environment = EnvironmentProxy(); !environment.empty()) {
    return "through the proxy " + WithoutCredentials(environment) + " named in the environment" + except;
  }
  if (!settings.proxy.empty()) {
    return "through the proxy " + WithoutCredentials(settings.proxy) + " named by " + settings.proxyNamedBy + except;
  }
  if (settings.systemProxy) return settings.systemProxy->Describe();
  return "direct, no proxy named";
}

}  // namespace vexmor
