#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>

#include "platform/system/posix/posix_file.h"

namespace vexmor::platform {
namespace {

class PosixFileMap final : public FileMap {
 public:
  PosixFileMap(void* data, std::size_t size) : FileMap(static_cast<char*>(data), size) {}
  // Dirty pages stay in the page cache and reach the file like written ones: a later flush of the
  // file or of its file system covers them.
  ~PosixFileMap() override { ::munmap(Data(), Size()); }
};

std::unique_ptr<FileMap> Map(int fd, std::int64_t size, int protection) {
  if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX) return nullptr;
  const auto length = static_cast<std::size_t>(size);
  void* data = ::mmap(nullptr, length, protection, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<PosixFileMap>(data, length);
}

}  // namespace

std::unique_ptr<FileMap> PosixFile::MapForReading(std::int64_t size) {
  const auto length = Size();
  if (!length || *length < size) return nullptr;
  return Map(fd_, size, PROT_READ);
}

std::unique_ptr<FileMap> PosixFile::AllocateAndMap(std::int64_t size) {
  if (size <= 0) return nullptr;
  // Blocks taken now: a page of a sparse file stored through the map on a full disk would end the
  // program with SIGBUS instead of failing.
  int error = 0;
  do {
    error = ::posix_fallocate(fd_, 0, size);
  } while (error == EINTR);
  if (error != 0) return nullptr;
  return Map(fd_, size, PROT_READ | PROT_WRITE);
}

}  // namespace vexmor::platform
