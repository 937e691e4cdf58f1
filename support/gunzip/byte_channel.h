#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "support/gunzip/byte_source.h"

namespace vexmor {

// A bounded queue of bytes from one writing thread to one reading thread, in memory: the writer
// waits while it is full, the reader while it is empty. Each side is woken only once a quarter of
// the ring (or all it asked for, when less) is there for it, or the other side has closed: woken
// for every piece, the two threads switched places for every 16 KiB of a download.
class ByteChannel final : public ByteSource {
 public:
  explicit ByteChannel(std::size_t capacity);

  // Writer: hands over the bytes in order, waiting while the channel is full. Once the reader has
  // stopped, bytes are dropped at once, so that a writer is never held up by a reader that failed.
  void Write(const void* data, std::size_t size);
  // Writer: no more bytes follow; the reader gets the end once it has taken the rest.
  void CloseWriting();

  // Reader: never fails. Waits for a quarter of the ring, or for `size` bytes when that is less,
  // unless the writing has ended.
  std::optional<std::size_t> Read(void* buffer, std::size_t size) override;
  // Reader: takes nothing more; what is queued and what still comes is dropped.
  void CloseReading();

 private:
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  const std::size_t capacity_;
  const std::size_t batch_;  // a quarter of the ring: what a waiting side waits for at most
  const std::unique_ptr<char[]> ring_;
  std::size_t head_ = 0;  // where the oldest queued byte is
  std::size_t size_ = 0;  // bytes queued
  std::size_t writerWants_ = 0;  // room the waiting writer waits for; 0 while it is not waiting
  std::size_t readerWants_ = 0;  // bytes the waiting reader waits for; 0 while it is not waiting
  bool writingClosed_ = false;
  bool readingClosed_ = false;
};

}  // namespace vexmor
