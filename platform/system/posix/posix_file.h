#pragma once

#include "platform/system/file.h"

namespace vexmor::platform {

// A File over a POSIX file descriptor, which it owns.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override;

  std::optional<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  std::optional<std::int64_t> Size() override;
  bool Flush() override;
  void StartWriteback() override;
  std::unique_ptr<FileMap> MapForReading(std::int64_t size) override;     // in file_maps.cpp
  std::unique_ptr<FileMap> AllocateAndMap(std::int64_t size) override;
  bool Close() override;

  // The descriptor, for the Env that opened the file; -1 once closed.
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

}  // namespace vexmor::platform
