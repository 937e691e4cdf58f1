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

namespace {

// A proxy named with its user and password ("http://user:password@host:port") logs in with them.
bool HasCredentials(const std::string& proxy) {
  const std::size_t hostStart = proxy.find("://") == std::string::npos ? 0 : proxy.find("://") + 3;
  const std::size_t at = proxy.find('@', hostStart);
  return at != std::string::npos && proxy.find('/', hostStart) > at;
}

// A proxy without credentials of its own that asks for a login (407) gets the player's own logon
// where the system offers one: the empty name and password stand for it. Never Basic: it would
// send a password in clear, and there is none to send.
void OfferOwnLogon(CURL* handle, const std::string& proxy) {
  if (proxy.empty() || HasCredentials(proxy) || !platform::ProxyLogonWithOwnCredentials()) return;
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
  curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
}

// The log holds no secret: a proxy's name and password, when its address carries them, stay out.
std::string WithoutCredentials(const std::string& proxy) {
  if (!HasCredentials(proxy)) return proxy;
  const std::size_t hostStart = proxy.find("://") == std::string::npos ? 0 : proxy.find("://") + 3;
  return proxy.substr(0, hostStart) + "(credentials)" + proxy.substr(proxy.find('@', hostStart));
}

}  // namespace

void SetProxyOptions(CURL* handle, const std::string& url, const TransferSettings& settings) {
  if (!EnvironmentProxy().empty() || (settings.proxy.empty() && !settings.systemProxy)) return;
  // Empty from the system's settings: a direct connection, as they say for this address.
  const std::string proxy = !settings.proxy.empty() ? settings.proxy : settings.systemProxy->ProxyFor(url);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  OfferOwnLogon(handle, proxy);
}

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
