// The file locks of the POSIX Env.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/posix/posix_env.h"
#include "platform/system/system_error.h"

namespace vexmor::platform {
namespace {

// flock belongs to the open file: closing the descriptor, or the process's end, releases it.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { close(fd_); }

 private:
  const int fd_;
};

}  // namespace

LockAttempt PosixEnv::TryLock(const std::filesystem::path& path) {
  // Read-only is enough to lock; O_NONBLOCK keeps a pipe planted at the name from hanging the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return Refused(LastErrorText());
  auto lock = std::make_unique<PosixFileLock>(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refused(LastErrorText());
  if (!S_ISREG(status.st_mode)) return Refused("not a regular file");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool heldElsewhere = errno == EWOULDBLOCK;
    LockAttempt busy = Refused(LastErrorText());
    busy.heldElsewhere = heldElsewhere;
    return busy;
  }
  LockAttempt held;
  held.lock = std::move(lock);
  return held;
}

}  // namespace vexmor::platform
