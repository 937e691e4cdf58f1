#pragma once

#include <memory>
#include <string>
#include <utility>

namespace vexmor::platform {

// An exclusive lock on a file, from an Env. The system releases it when this is destroyed, and
// when its process ends in any way, a crash or a kill included, so that no holder that is gone
// can keep it.
class FileLock {
 public:
  FileLock() = default;
  virtual ~FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
};

// What Env::TryLock found.
struct LockAttempt {
  std::unique_ptr<FileLock> lock;  // held, or null
  bool heldElsewhere = false;      // null because another holder has the lock
  std::string failure;             // else why the system refused it, in its own words
};

inline LockAttempt Refused(std::string failure) {
  LockAttempt attempt;
  attempt.failure = std::move(failure);
  return attempt;
}

}  // namespace vexmor::platform
