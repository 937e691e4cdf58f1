/*
 * Turns a download limit, from the command line or else from "MaxDownloadKiBps" in Launcher.ini's
 * "Network" section, into the transfer settings: one shared RateLimiter plus a receive buffer size
 * derived from the rate, or no limiter at all.
 */
#include "patcher/download_rate.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "patcher/download_admission.h"
#include "patcher/download_limits.h"
#include "patcher/version_records.h"
#include "platform/system/profile_file.h"

namespace vexmor {
namespace {

// As much as "Launcher.ini" can hold; far beyond any line.
constexpr std::int64_t kMaxDownloadKiBps = std::numeric_limits<std::int32_t>::max();

}  // namespace

void ApplyDownloadLimit(EngineConfig& config, std::optional<std::int64_t> commandLineKiBps) {
  // A command-line value wins even when it is 0 or negative; it then turns the limit off rather
  // than falling back to the ini value.
  const std::int64_t kibps =
      commandLineKiBps ? *commandLineKiBps
                       : platform::ReadProfileInt(*config.env, LauncherIniPath(config.launcherFolder), "Network",
                                                  "MaxDownloadKiBps", 0);
  if (kibps <= 0) {
    config.transfer.fileRateLimit = nullptr;
    config.transfer.receiveBufferBytes = 0;
    return;
  }
  // For example, 10 KiB/s is raised to 16, giving 16384 bytes/s; the upper clamp keeps the product
  // within int64.
  const std::int64_t bytesPerSecond = std::clamp(kibps, kMinDownloadKiBps, kMaxDownloadKiBps) * 1024;
  config.transfer.fileRateLimit = std::make_shared<RateLimiter>(bytesPerSecond, RateLimiter::Clock::now());
  config.transfer.receiveBufferBytes = ReceiveBufferBytes(bytesPerSecond);
}

}  // namespace vexmor
