#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/system/file.h"

namespace vexmor {

// Bytes read in order from somewhere: a file, or data still arriving from another thread.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes, waiting until at least one is there or the input has ended. 0 at the
  // end; nullopt when the input cannot be read.
  virtual std::optional<std::size_t> Read(void* buffer, std::size_t size) = 0;
};

// A file read from its start, whatever its position for writing.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(platform::File& file) : file_(file) {}

  std::optional<std::size_t> Read(void* buffer, std::size_t size) override {
    const auto count = file_.ReadAt(offset_, buffer, size);
    if (count) offset_ += static_cast<std::int64_t>(*count);
    return count;
  }

 private:
  platform::File& file_;
  std::int64_t offset_ = 0;
};

// Bytes already in memory.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : rest_(bytes) {}

  std::optional<std::size_t> Read(void* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view rest_;
};

}  // namespace vexmor
