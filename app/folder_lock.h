#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/env.h"

namespace vexmor {

// The locks of a launcher folder, beside "Launcher.ini".
inline constexpr char kFolderLockName[] = "Launcher.lock";
inline constexpr char kHandOverLockName[] = "Launcher.handover.lock";

// The argument a self-update gives the new launcher: the old one hands it the folder.
inline constexpr char kHandOverArgument[] = "-handover";

// How long a launcher waits for the folder, and for a hand-over to be taken up.
inline constexpr std::chrono::seconds kFolderWait{60};

// How a launcher comes to its folder.
enum class Arrival {
  Start,       // started by the player, a script or a tool
  HandedOver,  // started by the self-update of the launcher that holds the folder
};

// One launcher at a time in a launcher folder, window and headless alike: two would write the
// same files under the same temporary names. A launcher holds two locks of the Env, which the
// system releases when the process ends in any way:
// - the folder's, while it works there;
// - the hand-over lock, which a self-update lets go of for the new launcher alone: that one takes
//   it, then waits for the folder's, which the old launcher lets go of only once the new one holds
//   the hand-over lock. Any other launcher takes the folder's lock first and then the hand-over
//   lock, and gives both up when a new launcher holds that one, so none can come in between.
class FolderLock {
 public:
  // Takes both locks, trying again until `wait` has passed; nullopt when another launcher kept
  // them. Where the system refuses a lock at all (a folder without write permission), the result
  // holds nothing and Failure() says why: the launcher runs as it would without locks.
  static std::optional<FolderLock> Take(platform::Env& env, const std::filesystem::path& folder, Arrival arrival,
                                        std::chrono::milliseconds wait);

  FolderLock(FolderLock&&) = default;
  FolderLock& operator=(FolderLock&&) = default;

  // Why no lock is held; empty while both are.
  const std::string& Failure() const { return failure_; }

  // Hands the folder to a new launcher just started with kHandOverArgument: lets go of the
  // hand-over lock, waits until the new launcher holds it, then lets go of the folder's. Gives up
  // when `wait` has passed or *ended is set (the new launcher is gone), keeping the folder; false
  // then.
  bool HandOver(const std::atomic<bool>& ended, std::chrono::milliseconds wait);

 private:
  enum class Step { Held, Busy, Refused };

  FolderLock(platform::Env& env, std::filesystem::path folder) : env_(&env), folder_(std::move(folder)) {}

  // One try at the locks not held yet, in the order the arrival takes them.
  Step TryTake(Arrival arrival);
  Step TryOne(std::unique_ptr<platform::FileLock>& held, const char* name);

  platform::Env* env_;
  std::filesystem::path folder_;
  std::unique_ptr<platform::FileLock> folderLock_;
  std::unique_ptr<platform::FileLock> handOverLock_;
  std::string failure_;
};

}  // namespace vexmor
