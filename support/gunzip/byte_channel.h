#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "support/gunzip/byte_source.h"

namespace vexmor {

// A bounded queue of bytes from one writing thread to one reading thread, in memory: the writer
// waits while it is full, the reader while it is empty.
class ByteChannel final : public ByteSource {
 public:
  explicit ByteChannel(std::size_t capacity);

  // Writer: hands over the bytes in order, waiting while the channel is full. Once the reader has
  // stopped, bytes are dropped at once, so that a writer is never held up by a reader that failed.
  void Write(const void* data, std::size_t size);
  // Writer: no more bytes follow; the reader gets the end once it has taken the rest.
  void CloseWriting();

  // Reader: never fails.
  std::optional<std::size_t> Read(void* buffer, std::size_t size) override;
  // Reader: takes nothing more; what is queued and what still comes is dropped.
  void CloseReading();

 private:
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  const std::size_t capacity_;
  const std::unique_ptr<char[]> ring_;
  std::size_t head_ = 0;  // where the oldest queued byte is
  std::size_t size_ = 0;  // bytes queued
  bool writingClosed_ = false;
  bool readingClosed_ = false;
};

}  // namespace vexmor
