// The flushes of the POSIX Env and File.
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/system/posix/posix_env.h"
#include "platform/system/posix/posix_file.h"

namespace vexmor::platform {
namespace {

// Runs operation on a descriptor of the folder.
template <typename Operation>
bool OnFolder(const std::filesystem::path& folder, Operation operation) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = operation(fd) == 0;
  ::close(fd);
  return done;
}

}  // namespace

bool PosixFile::Flush() {
  // The data and the size, not the times: what a reader of the file needs after a power loss.
  for (;;) {
    if (::fdatasync(fd_) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void PosixFile::StartWriteback() {
  // Linux only queues the writes here; a failure would show in the flush that follows.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool PosixEnv::FlushFolder(const std::filesystem::path& folder) { return OnFolder(folder, ::fsync); }

bool PosixEnv::FlushFileSystem(const std::filesystem::path& folder) { return OnFolder(folder, ::syncfs); }

}  // namespace vexmor::platform
