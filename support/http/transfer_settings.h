#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/system_proxy.h"
#include "support/http/rate_limiter.h"

namespace vexmor {

// A transfer that receives nothing for this long is aborted.
inline constexpr std::int64_t kStallTimeoutMs = 60000;

// A document (fetched into memory) that takes longer than this in all is abandoned, so that a
// server sending a byte now and then cannot hold the run. The largest document, the checksum
// list, is about a megabyte for tens of thousands of files: even at 64 KiB/s (half a megabit) it
// arrives in 16 s, far inside the limit.
inline constexpr std::chrono::seconds kDocumentTimeout{300};

// A transfer slower than this on average over kLowSpeedWindow is abandoned. A dial-up line moves
// five times as much; the window outlasts the pauses of a congested or roaming connection.
inline constexpr std::int64_t kLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kLowSpeedWindow{60};

// What every transfer and the server probe of one engine share.
struct TransferSettings {
  std::string caBundle;  // PEM certificates to trust; empty means the system's default store
  std::chrono::milliseconds stallTimeout{kStallTimeoutMs};
  std::chrono::milliseconds documentTimeout{kDocumentTimeout};
  std::int64_t lowSpeedBytesPerSecond = kLowSpeedBytesPerSecond;
  std::chrono::seconds lowSpeedWindow{kLowSpeedWindow};
  // The rate all file transfers of these settings receive together; null: unlimited. Documents,
  // the news and the server probe are never held back: they are small and decide the run.
  std::shared_ptr<RateLimiter> fileRateLimit;
  // The receive buffer of every connection, set before it connects; 0: the system's. Under a limit
  // it keeps what crosses the line close to what the launcher reads: the kernel otherwise takes
  // whole files at line speed into buffers the launcher reads at the limit.
  int receiveBufferBytes = 0;
  // The proxy named for these transfers ("--proxy", else "Proxy=" in "Launcher.ini"), as libcurl
  // takes it ("http://host:port"); empty: none named. Where the environment names one
  // (https_proxy, all_proxy), that one counts, as everywhere else on the player's machine.
  std::string proxy;
  std::string proxyNamedBy;  // where the named proxy comes from, for the log
  // The system's proxy settings, asked for each address when neither names a proxy; null: none.
  std::shared_ptr<platform::SystemProxy> systemProxy;
  // Sent as the User-Agent of every request, so that servers' logs tell programs and their
  // versions apart; empty: none.
  std::string userAgent;
};

}  // namespace vexmor
