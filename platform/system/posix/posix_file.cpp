#include "platform/system/posix/posix_file.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace vexmor::platform {

PosixFile::~PosixFile() {
  if (fd_ >= 0) ::close(fd_);  // a close error here has nobody to report to; Close() reports one
}

std::optional<std::size_t> PosixFile::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::pread(fd_, buffer, size, offset);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::nullopt;
  }
}

bool PosixFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<std::int64_t> PosixFile::Size() {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::nullopt;
  return status.st_size;
}

bool PosixFile::Close() {
  if (fd_ < 0) return false;
  // Linux releases the descriptor even when close reports an error: it must not be closed again.
  const int closed = ::close(fd_);
  fd_ = -1;
  return closed == 0;
}

}  // namespace vexmor::platform
