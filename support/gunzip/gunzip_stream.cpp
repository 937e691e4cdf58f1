#include "support/gunzip/gunzip_stream.h"

#include <cstring>
#include <memory>
#include <optional>

#include <zlib.h>

namespace vexmor {
namespace {

constexpr std::size_t kBlockSize = 65536;

// A gzip inflater (windowBits 15 + 16: gzip header and trailer, the trailer's CRC checked).
class GzipInflater {
 public:
  GzipInflater() { ready_ = inflateInit2(&stream_, 15 + 16) == Z_OK; }
  ~GzipInflater() {
    if (ready_) inflateEnd(&stream_);
  }
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

bool StartsLikeGzip(const unsigned char* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

// Reads until size bytes are there or the input has ended, as fread does; nullopt on a read error.
std::optional<std::size_t> ReadUpTo(ByteSource& input, unsigned char* buffer, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    const auto count = input.Read(buffer + have, size - have);
    if (!count) return std::nullopt;
    if (*count == 0) break;
    have += *count;
  }
  return have;
}

}  // namespace

// inflate itself rather than zlib's gz reader: the gz reader drops the end of a stream cut short
// without any error when its output buffer happens to fill as the input runs out, which would
// install a short file as complete.
bool ExpandInto(ByteSource& input, std::size_t inputBufferBytes, platform::AtomicFileWriter& output,
                std::int64_t expectedSize) {
  if (!output.IsOpen()) return false;
  std::int64_t room = expectedSize;
  auto emit = [&](const unsigned char* data, std::size_t size) {
    if (static_cast<std::int64_t>(size) > room) return false;
    room -= static_cast<std::int64_t>(size);
    return output.Write(data, size);
  };
  const auto in = std::make_unique_for_overwrite<unsigned char[]>(inputBufferBytes);
  const auto out = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
  std::optional<std::size_t> have = ReadUpTo(input, in.get(), inputBufferBytes);
  if (!have) return false;

  if (!StartsLikeGzip(in.get(), *have)) {
    // Not gzip: copied as it is.
    while (*have > 0) {
      if (!emit(in.get(), *have)) return false;
      have = ReadUpTo(input, in.get(), inputBufferBytes);
      if (!have) return false;
    }
    return room == 0;
  }

  GzipInflater inflater;
  if (!inflater.ready()) return false;
  z_stream& stream = inflater.stream();
  stream.next_in = in.get();
  stream.avail_in = static_cast<uInt>(*have);
  for (;;) {
    if (stream.avail_in == 0) {
      have = ReadUpTo(input, in.get(), inputBufferBytes);
      if (!have || *have == 0) return false;  // unreadable, or cut short before the member's end
      stream.next_in = in.get();
      stream.avail_in = static_cast<uInt>(*have);
    }
    stream.next_out = out.get();
    stream.avail_out = kBlockSize;
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return false;  // damaged data
    if (!emit(out.get(), kBlockSize - stream.avail_out)) return false;
    if (status != Z_STREAM_END) continue;

    // Another member may follow; anything else after a member is ignored, as gzip tools do.
    std::memmove(in.get(), stream.next_in, stream.avail_in);
    std::size_t kept = stream.avail_in;
    if (kept < 2) {
      const auto more = ReadUpTo(input, in.get() + kept, inputBufferBytes - kept);
      if (!more) return false;
      kept += *more;
    }
    if (!StartsLikeGzip(in.get(), kept)) return room == 0;
    inflateReset(&stream);
    stream.next_in = in.get();
    stream.avail_in = static_cast<uInt>(kept);
  }
}

}  // namespace vexmor
