/*
 * Checks the readers of proxy settings: choosing the proxy for a scheme from a list, deciding
 * whether a host bypasses the proxy, and reducing an address to its origin. Each test walks a
 * table and prints the input on a mismatch.
 */
#include <gtest/gtest.h>

#include "platform/system/proxy_list.h"

namespace vexmor::platform {
namespace {

TEST(ProxyListTest, TheProxyOfASchemeIsItsOwnEntryElseTheOneForEverySchemeElseNone) {
  struct Case {
    const char* list;
    const char* proxy;  // for https
  } cases[] = {
      {"127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"http=a:80;https=b:443", "http://b:443"},
      {"HTTPS=b:443", "http://b:443"},
      {"all:8080;https=b:443", "http://b:443"},
      {"https=b:443 all:8080", "http://b:443"},
      {"http=a:80;ftp=f:21", ""},
      {"http=a:80;c:3128", "http://c:3128"},
      {"https=", ""},
      {"", ""},
      {"https=https://secure:8443", "https://secure:8443"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxyForScheme(c.list, "https"), c.proxy) << c.list;
}

TEST(ProxyListTest, ABypassEntryMatchesWithWildcardsWithoutRegardToCaseAndLocalMeansNamesWithoutADot) {
  struct Case {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "updates.example.com", false},
      {"<local>", "127.0.0.1", false},  // the loopback is not bypassed unless listed
      {"*.example.com", "updates.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.EXAMPLE.com", "Updates.Example.COM", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"intranet;127.0.0.1", "127.0.0.1", true},
      {"a.test, b.test", "b.test", true},
      {"a.test", "a.test.evil", false},
      {"", "anything", false},
  };
  // <local> means names without a dot, * matches any run of characters, the whole host must match,
  // and entries split at semicolons or commas.
  for (const auto& c : cases) EXPECT_EQ(BypassesProxy(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
}

TEST(ProxyListTest, TheOriginOfAnAddressIsItsSchemeHostAndPortWithTheSchemesPortByDefault) {
  struct Case {
    const char* url;
    UrlOrigin origin;
  } cases[] = {
      {"https://Updates.Example.com/new_launcher/latest.txt", {"https", "updates.example.com", "443"}},
      {"https://127.0.0.1:18441/cdn_status.txt", {"https", "127.0.0.1", "18441"}},
      {"HTTPS://[::1]:8443/x?y#z", {"https", "[::1]", "8443"}},
      {"https://[::1]/x", {"https", "[::1]", "443"}},
      {"https://user:pw@host.test:99/", {"https", "host.test", "99"}},
      {"http://host.test", {"http", "host.test", "80"}},
  };
  // Scheme and host come lowercased, the user info, path, query and fragment go, brackets around
  // an IPv6 host stay, and a missing port becomes 443 for https or 80 for http.
  for (const auto& c : cases) {
    const UrlOrigin origin = OriginOf(c.url);
    EXPECT_EQ(origin.scheme, c.origin.scheme) << c.url;
    EXPECT_EQ(origin.host, c.origin.host) << c.url;
    EXPECT_EQ(origin.port, c.origin.port) << c.url;
  }
}

}  // namespace
}  // namespace vexmor::platform
