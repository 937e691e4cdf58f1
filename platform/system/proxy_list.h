#pragma once

#include <string>
#include <string_view>

namespace vexmor::platform {

// The proxy a system's list gives an address of `scheme` ("https"): the list holds entries
// separated by ';' or spaces, each "host:port" for every scheme or "scheme=host:port" for one
// (the form of Windows' Internet settings and of WinHTTP's answers); an entry of the scheme comes
// before one for every scheme. As libcurl takes it ("http://host:port"); empty when none applies.
std::string ProxyForScheme(std::string_view list, std::string_view scheme);

// Whether `host` is in a bypass list: entries separated by ';', ',' or spaces, matched without
// regard to case, '*' standing for any run of characters ("*.example.com", "10.*"), and "<local>"
// for every name without a dot. Addresses on the loopback are not bypassed unless listed.
bool BypassesProxy(std::string_view bypassList, std::string_view host);

// The scheme, host and port of an absolute URL ("https://host:port/path"), lower case, the
// scheme's port when none is given: what an auto-config script's answer depends on.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  std::string port;
};
UrlOrigin OriginOf(std::string_view url);

}  // namespace vexmor::platform
