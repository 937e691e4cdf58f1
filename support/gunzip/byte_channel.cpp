/*
 * One mutex guards head_ and size_, with one condition variable per side; each side records how
 * much it waits for, so the other side notifies only once that much is there.
 */
#include "support/gunzip/byte_channel.h"

#include <algorithm>
#include <cstring>

namespace vexmor {

// batch_ is a quarter of capacity, at least 1: a 1 MiB ring gives 256 KiB.
ByteChannel::ByteChannel(std::size_t capacity)
    : capacity_(capacity),
      batch_(std::max<std::size_t>(capacity / 4, 1)),
      ring_(std::make_unique_for_overwrite<char[]>(capacity)) {}

void ByteChannel::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::unique_lock lock(mutex_);
  while (size > 0) {
    const std::size_t wanted = std::min(size, batch_);
    writerWants_ = wanted;
    // Waits for room for the next min(size, batch_) bytes, not for all of size, so a write larger
    // than the ring goes through in pieces.
    notFull_.wait(lock, [&] { return capacity_ - size_ >= wanted || readingClosed_; });
    writerWants_ = 0;
    if (readingClosed_) return;
    const std::size_t tail = (head_ + size_) % capacity_;
    // At most two pieces: up to the ring's end, then from its start.
    const std::size_t count = std::min({size, capacity_ - size_, capacity_ - tail});
    std::memcpy(ring_.get() + tail, bytes, count);
    size_ += count;
    bytes += count;
    size -= count;
    if (readerWants_ != 0 && size_ >= readerWants_) notEmpty_.notify_one();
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
  const std::size_t wanted = std::min(size, batch_);
  readerWants_ = wanted;
  // On a 1 MiB ring, Read(buf, 64 KiB) waits for 64 KiB; asked for 1 MiB it waits for 256 KiB,
  // then takes all that is queued up to size. It returns 0 only after CloseWriting, once nothing
  // is left.
  notEmpty_.wait(lock, [&] { return size_ >= wanted || writingClosed_; });
  readerWants_ = 0;
  std::size_t taken = 0;
  while (taken < size && size_ > 0) {
    const std::size_t count = std::min({size - taken, size_, capacity_ - head_});
    std::memcpy(out + taken, ring_.get() + head_, count);
    head_ = (head_ + count) % capacity_;
    size_ -= count;
    taken += count;
  }
  if (writerWants_ != 0 && capacity_ - size_ >= writerWants_) notFull_.notify_one();
  return taken;
}

void ByteChannel::CloseReading() {
  {
    std::lock_guard lock(mutex_);
    readingClosed_ = true;
    // Dropping the queue frees all room; a waiting writer wakes and returns on readingClosed_.
    size_ = 0;
  }
  notFull_.notify_one();
}

}  // namespace vexmor
