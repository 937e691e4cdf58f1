#pragma once

#include <windows.h>

#include <utility>

namespace vexmor::platform {

// Owns a kernel handle and closes it once. Functions that fail with INVALID_HANDLE_VALUE (files,
// snapshots) and those that fail with null (processes, mutexes) both leave it empty.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  // Closes the handle; false when the system reported an error.
  bool Reset() {
    const HANDLE handle = std::exchange(handle_, nullptr);
    return handle == nullptr || CloseHandle(handle);
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace vexmor::platform
