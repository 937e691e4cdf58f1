#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/system/transient_retry.h"

namespace vexmor::test {

// A clock for the retries that waits for nothing and keeps the pauses it was asked for.
class RecordingTimer final : public platform::RetryTimer {
 public:
  std::chrono::steady_clock::time_point Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void Wait(std::chrono::milliseconds pause, const std::atomic<bool>*) override {
    std::lock_guard lock(mutex_);
    now_ += pause;
    pauses_.push_back(pause.count());
  }
  std::vector<long long> Pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::time_point now_{};
  std::vector<long long> pauses_;
};

}  // namespace vexmor::test
