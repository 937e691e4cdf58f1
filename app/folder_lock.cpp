#include "app/folder_lock.h"

#include <thread>

namespace vexmor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryInterval = std::chrono::milliseconds(50);

}  // namespace

std::optional<FolderLock> FolderLock::Take(platform::Env& env, const std::filesystem::path& folder, Arrival arrival,
                                           std::chrono::milliseconds wait) {
  FolderLock taken(env, folder);
  const auto deadline = Clock::now() + wait;
  while (taken.TryTake(arrival) == Step::Busy) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kRetryInterval);
  }
  return taken;
}

FolderLock::Step FolderLock::TryOne(std::unique_ptr<platform::FileLock>& held, const char* name) {
  if (held) return Step::Held;
  platform::LockAttempt attempt = env_->TryLock(folder_ / name);
  if (attempt.lock) {
    held = std::move(attempt.lock);
    return Step::Held;
  }
  if (attempt.heldElsewhere) return Step::Busy;
  failure_ = std::string(name) + ": " + attempt.failure;
  return Step::Refused;
}

FolderLock::Step FolderLock::TryTake(Arrival arrival) {
  Step step;
  if (arrival == Arrival::HandedOver) {
    // The hand-over lock is this launcher's alone to take; the folder's follows once the old
    // launcher lets go of it.
    step = TryOne(handOverLock_, kHandOverLockName);
    if (step == Step::Held) step = TryOne(folderLock_, kFolderLockName);
  } else {
    step = TryOne(folderLock_, kFolderLockName);
    if (step == Step::Held) step = TryOne(handOverLock_, kHandOverLockName);
    // A new launcher holds the hand-over lock: the folder is promised to it.
    if (step == Step::Busy) folderLock_.reset();
  }
  if (step == Step::Refused) {
    folderLock_.reset();
    handOverLock_.reset();
  }
  return step;
}

bool FolderLock::HandOver(const std::atomic<bool>& ended, std::chrono::milliseconds wait) {
  if (!folderLock_) return true;  // running without locks: nothing to hand over
  handOverLock_.reset();
  const auto deadline = Clock::now() + wait;
  for (;;) {
    // Held elsewhere can only mean the new launcher: no other takes it without the folder's lock.
    platform::LockAttempt probe = env_->TryLock(folder_ / kHandOverLockName);
    if (probe.heldElsewhere) {
      folderLock_.reset();
      return true;
    }
    if (!probe.lock || ended || Clock::now() >= deadline) {
      // Not taken up: this launcher keeps the folder.
      handOverLock_ = std::move(probe.lock);
      return false;
    }
    probe.lock.reset();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace vexmor
