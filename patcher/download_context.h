#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "patcher/patcher.h"
#include "patcher/run_log.h"
#include "platform/system/env.h"
#include "support/http/http_client.h"

namespace vexmor {

// What every part of the download phase works with: the engine's shared status (its progress
// counters and the cancel flag), the file system, the transfers, the log and the addresses.
struct DownloadContext {
  DownloadContext(Patcher& status, platform::Env& env, const HttpClient& http, RunLog& log,
                  std::filesystem::path folder, std::vector<std::string> sources)
      : status(status), env(env), http(http), log(log), folder(std::move(folder)), sources(std::move(sources)) {}

  Patcher& status;
  platform::Env& env;
  const HttpClient& http;
  RunLog& log;
  std::filesystem::path folder;       // the launcher folder
  std::vector<std::string> sources;   // the documents bases the files come from, in turn
  bool contentNamed = false;          // the files' layout below them (ReleaseInfo::contentNamed)

  bool Cancelled() const { return status.cancelRequested.load(std::memory_order_relaxed); }

  // A failure of a file or of its transfers, named in the log up to a bound. A cancelled run's
  // files all fail alike; its end says why. From any thread.
  void LogFailure(const std::string& text) {
    if (!Cancelled() && named++ < kFailuresNamedInTheLog) log.Add(text);
  }
  bool FailuresUnnamed() const { return named > kFailuresNamedInTheLog; }

  // Bytes of the downloads that an earlier, killed run left and this one continued: counted in
  // the progress as arrived, but they did not cross the line in this run.
  std::atomic<std::int64_t> carriedBytes{0};

 private:
  std::atomic<std::int32_t> named{0};
};

}  // namespace vexmor
