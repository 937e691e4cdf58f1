// The free space of the POSIX Env, and the file systems it is measured on.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

#include "platform/system/posix/posix_env.h"

namespace vexmor::platform {

std::optional<std::int64_t> PosixEnv::FreeSpace(const std::filesystem::path& folder) {
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) return std::nullopt;
  // Some network and user-space file systems answer with no blocks at all: they do not know.
  if (status.f_blocks == 0 || status.f_frsize == 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for root are not the player's.
  const auto blockSize = static_cast<unsigned long long>(status.f_frsize);
  const auto blocks = static_cast<unsigned long long>(status.f_bavail);
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  if (blocks > kMost / blockSize) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * blockSize);
}

std::optional<std::uint64_t> PosixEnv::VolumeOf(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_dev);
}

}  // namespace vexmor::platform
