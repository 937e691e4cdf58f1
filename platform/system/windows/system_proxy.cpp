#include "platform/system/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <map>
#include <mutex>

#include "platform/system/proxy_list.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {
namespace {

// Takes a string WinHTTP allocated for its caller, and frees it.
std::string TakeGlobalText(LPWSTR text) {
  if (!text) return {};
  std::string taken = WideToUtf8(text);
  GlobalFree(text);
  return taken;
}

struct InternetHandleClose {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleClose>;

// The user's Internet settings: what Windows' proxy settings page and the Internet options write.
class WindowsSystemProxy final : public SystemProxy {
 public:
  explicit WindowsSystemProxy(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& settings)
      : autoDetect_(settings.fAutoDetect != FALSE),
        autoConfigUrl_(TakeGlobalText(settings.lpszAutoConfigUrl)),
        proxyList_(TakeGlobalText(settings.lpszProxy)),
        bypassList_(TakeGlobalText(settings.lpszProxyBypass)) {}

  std::string ProxyFor(const std::string& url) override {
    const UrlOrigin origin = OriginOf(url);
    if (autoDetect_ || !autoConfigUrl_.empty()) {
      const std::string key = origin.scheme + "://" + origin.host + ":" + origin.port;
      std::lock_guard lock(mutex_);
      auto found = scripted_.find(key);
      if (found == scripted_.end()) found = scripted_.emplace(key, RunScript(url)).first;
      // A script that cannot be found or run leaves the manual settings, as Windows' own programs do.
      if (found->second.answered) return found->second.proxy;
    }
    if (proxyList_.empty() || BypassesProxy(bypassList_, origin.host)) return {};
    return ProxyForScheme(proxyList_, origin.scheme);
  }

  std::string Describe() const override {
    std::string text;
    if (autoDetect_) text += "automatic detection (WPAD), ";
    if (!autoConfigUrl_.empty()) text += "the auto-config script " + autoConfigUrl_ + ", ";
    if (!proxyList_.empty()) {
      text += "the proxy " + proxyList_ + (bypassList_.empty() ? "" : " except for " + bypassList_) + ", ";
    }
    if (text.empty()) return "the system's settings name no proxy";
    return "the system's settings: " + text.substr(0, text.size() - 2);
  }

 private:
  struct ScriptAnswer {
    bool answered = false;  // the script was found and run
    std::string proxy;      // its proxy for the address; empty: direct
  };

  // Runs the auto-config script (found by detection when none is named) for one address.
  ScriptAnswer RunScript(const std::string& url) {
    if (!session_) {
      session_.reset(WinHttpOpen(L"Vexmor", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
      if (!session_) return {};
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    const std::wstring scriptUrl = Utf8ToWide(autoConfigUrl_);
    if (!autoConfigUrl_.empty()) {
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = scriptUrl.c_str();
    } else {
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    // A script behind a login: the player's own logon is offered.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session_.get(), Utf8ToWide(url).c_str(), &options, &info)) return {};
    ScriptAnswer answer{true, {}};
    const std::string list = TakeGlobalText(info.lpszProxy);
    const std::string bypass = TakeGlobalText(info.lpszProxyBypass);
    // The script's answer ("PROXY a:1; PROXY b:2", or DIRECT) comes as a list; its first proxy is
    // taken, as libcurl has no failover between proxies.
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !BypassesProxy(bypass, OriginOf(url).host)) {
      answer.proxy = ProxyForScheme(list.substr(0, list.find_first_of("; ")), OriginOf(url).scheme);
    }
    return answer;
  }

  const bool autoDetect_;
  const std::string autoConfigUrl_;
  const std::string proxyList_;
  const std::string bypassList_;
  std::mutex mutex_;
  InternetHandle session_;
  std::map<std::string, ScriptAnswer> scripted_;
};

}  // namespace

std::unique_ptr<SystemProxy> SystemProxy::ForCurrentUser() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return nullptr;
  return std::make_unique<WindowsSystemProxy>(settings);
}

// libcurl is built with SSPI: Negotiate and NTLM with the logon of the player running the launcher.
bool ProxyLogonWithOwnCredentials() { return true; }

}  // namespace vexmor::platform
