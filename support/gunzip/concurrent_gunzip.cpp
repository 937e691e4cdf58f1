#include "support/gunzip/concurrent_gunzip.h"

#include <system_error>

#include "support/gunzip/gunzip_stream.h"

namespace vexmor {
namespace {

// Room in the channel: how far the transfer may run ahead of the expansion.
constexpr std::size_t kChannelBytes = 1 << 20;

}  // namespace

ConcurrentGunzip::ConcurrentGunzip(platform::Env& env, const std::filesystem::path& target,
                                   std::int64_t expectedSize, InflaterMaker makeInflater)
    : expectedSize_(expectedSize), makeInflater_(makeInflater), output_(env, target), channel_(kChannelBytes) {
  try {
    thread_ = std::thread([this] { Expand(); });
  } catch (const std::system_error&) {
    // Not started: the caller expands the file once it is downloaded.
  }
}

ConcurrentGunzip::~ConcurrentGunzip() {
  channel_.CloseWriting();
  if (thread_.joinable()) thread_.join();
}

void ConcurrentGunzip::Feed(const void* data, std::size_t size) {
  if (thread_.joinable()) channel_.Write(data, size);
}

bool ConcurrentGunzip::Finish() {
  if (!thread_.joinable()) return false;
  channel_.CloseWriting();
  thread_.join();
  return expanded_;
}

bool ConcurrentGunzip::Commit() { return expanded_ && output_.Commit(); }

void ConcurrentGunzip::Expand() {
  expanded_ = ExpandInto(channel_, kGunzipInputBufferBytes, output_, expectedSize_, makeInflater_);
  channel_.CloseReading();
}

}  // namespace vexmor
