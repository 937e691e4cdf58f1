/*
 * Reads the proxy and bypass lists that systems give as text, and splits a URL into its origin.
 * Entries cuts a list at any of its separator characters and drops empty pieces; ProxyForScheme
 * and BypassesProxy walk those pieces in order. Names pass through Lower before they are compared,
 * so matching ignores ASCII case. Matches does the wildcard comparison for bypass entries, and
 * AsProxyUrl puts an http scheme before a bare host:port. The functions share no state.
 */
#include "platform/system/proxy_list.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vexmor::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

std::vector<std::string_view> Entries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    // find_first_of gives npos after the last separator, and min clamps it to the end, so the last
    // piece is still taken and start then passes size. For example, "a;;b" gives "a" and "b": the
    // empty piece between them fails end > start.
    const std::size_t end = std::min(list.find_first_of(separators, start), list.size());
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// '*' matches any run of characters, also none; both lower case.
bool Matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // skip goes up to text.size() inclusive, so the star may also take all the rest; "*.x" against
    // ".x" matches at skip 0.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (Matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() && Matches(pattern.substr(1), text.substr(1));
}

std::string AsProxyUrl(std::string_view entry) {
  // An entry may name its own scheme ("socks=..." is never chosen: only http proxies are read).
  if (entry.find("://") != std::string_view::npos) return std::string(entry);
  return "http://" + std::string(entry);
}

}  // namespace

std::string ProxyForScheme(std::string_view list, std::string_view scheme) {
  std::string forAll;
  const std::string wanted = Lower(scheme) + "=";
  for (std::string_view entry : Entries(list, "; \t\r\n")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // Only the first entry without '=' is kept as the fallback; any later one is ignored.
      if (forAll.empty()) forAll = AsProxyUrl(entry);
    } else if (Lower(entry.substr(0, equals + 1)) == wanted && equals + 1 < entry.size()) {
      return AsProxyUrl(entry.substr(equals + 1));
    }
  }
  return forAll;
}

bool BypassesProxy(std::string_view bypassList, std::string_view host) {
  const std::string name = Lower(host);
  for (std::string_view entry : Entries(bypassList, ";, \t\r\n")) {
    const std::string pattern = Lower(entry);
    if (pattern == "<local>") {
      // A name with neither a dot nor a colon counts as local, so IPv6 literals never do.
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
    } else if (Matches(pattern, name)) {
      return true;
    }
  }
  return false;
}

UrlOrigin OriginOf(std::string_view url) {
  UrlOrigin origin;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return origin;
  origin.scheme = Lower(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  // Credentials before the host are no part of it.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::size_t portStart = std::string_view::npos;
  if (!rest.empty() && rest.front() == '[') {  // [v6 address]
    const std::size_t close = rest.find(']');
    // A port is taken only when ':' follows ']' at once; otherwise the whole bracketed text,
    // brackets included, becomes the host.
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') portStart = close + 1;
  } else {
    // This is the last colon. In "user@host:8080" the "user@" is already gone, which leaves host
    // "host" and port "8080".
    portStart = rest.rfind(':');
  }
  origin.host = Lower(rest.substr(0, portStart));
  if (portStart != std::string_view::npos) origin.port = std::string(rest.substr(portStart + 1));
  // A trailing ':' with nothing after it also gets the default port; a scheme other than http or
  // https leaves the port empty.
  if (origin.port.empty()) origin.port = origin.scheme == "https" ? "443" : origin.scheme == "http" ? "80" : "";
  return origin;
}

}  // namespace vexmor::platform
