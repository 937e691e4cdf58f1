#pragma once

#include "platform/system/file.h"
#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {

// A File over a Windows file handle, which it owns.
class WindowsFile final : public File {
 public:
  explicit WindowsFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  std::optional<std::int64_t> Size() override;
  bool Flush() override;  // in durability.cpp, with StartWriteback
  void StartWriteback() override;
  std::unique_ptr<FileMap> MapForReading(std::int64_t size) override;     // in file_maps.cpp
  std::unique_ptr<FileMap> AllocateAndMap(std::int64_t size) override;
  bool Close() override;

  // The handle, for the Env that made the file; null once closed.
  HANDLE Handle() const { return handle_.Get(); }

 private:
  UniqueHandle handle_;
};

}  // namespace vexmor::platform
