#include "support/gunzip/byte_channel.h"

#include <algorithm>
#include <cstring>

namespace vexmor {

ByteChannel::ByteChannel(std::size_t capacity)
    : capacity_(capacity), ring_(std::make_unique_for_overwrite<char[]>(capacity)) {}

void ByteChannel::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::unique_lock lock(mutex_);
  while (size > 0) {
    notFull_.wait(lock, [this] { return size_ < capacity_ || readingClosed_; });
    if (readingClosed_) return;
    const bool wasEmpty = size_ == 0;
    const std::size_t tail = (head_ + size_) % capacity_;
    // At most two pieces: up to the ring's end, then from its start.
    const std::size_t count = std::min({size, capacity_ - size_, capacity_ - tail});
    std::memcpy(ring_.get() + tail, bytes, count);
    size_ += count;
    bytes += count;
    size -= count;
    if (wasEmpty) notEmpty_.notify_one();
  }
}

void ByteChannel::CloseWriting() {
  {
    std::lock_guard lock(mutex_);
    writingClosed_ = true;
  }
  notEmpty_.notify_one();
}

std::optional<std::size_t> ByteChannel::Read(void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::unique_lock lock(mutex_);
  notEmpty_.wait(lock, [this] { return size_ > 0 || writingClosed_; });
  const bool wasFull = size_ == capacity_;
  std::size_t taken = 0;
  while (taken < size && size_ > 0) {
    const std::size_t count = std::min({size - taken, size_, capacity_ - head_});
    std::memcpy(out + taken, ring_.get() + head_, count);
    head_ = (head_ + count) % capacity_;
    size_ -= count;
    taken += count;
  }
  if (wasFull && taken > 0) notFull_.notify_one();
  return taken;
}

void ByteChannel::CloseReading() {
  {
    std::lock_guard lock(mutex_);
    readingClosed_ = true;
    size_ = 0;
  }
  notFull_.notify_one();
}

}  // namespace vexmor
