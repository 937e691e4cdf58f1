#include "support/http/body_sink.h"

#include <cstring>

#include "platform/system/system_error.h"

namespace vexmor {
namespace {

// Bodies written to files are large (small files are kept in memory): a megabyte a write keeps
// the system calls of a gigabyte's download to about a thousand.
constexpr std::size_t kFileBufferBytes = 1 << 20;

}  // namespace

FileBody::FileBody(platform::File& file, BodyObserver onBody)
    : file_(file), onBody_(std::move(onBody)), buffer_(std::make_unique_for_overwrite<char[]>(kFileBufferBytes)) {}

bool FileBody::Take(const char* data, std::size_t size) {
  if (buffered_ + size > kFileBufferBytes && !Finish()) return false;
  if (size >= kFileBufferBytes) {
    if (!Write(data, size)) return false;
  } else {
    std::memcpy(buffer_.get() + buffered_, data, size);
    buffered_ += size;
  }
  if (onBody_) onBody_(data, size);
  return true;
}

bool FileBody::Finish() {
  const bool written = buffered_ == 0 || Write(buffer_.get(), buffered_);
  buffered_ = 0;
  return written;
}

bool FileBody::Write(const char* data, std::size_t size) {
  if (file_.Write(data, size)) return true;
  if (refusal_.empty()) refusal_ = platform::LastErrorText();
  return false;
}

}  // namespace vexmor
