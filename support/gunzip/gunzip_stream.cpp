#include "support/gunzip/gunzip_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace vexmor {
namespace {

// Output is written a block at a time: up to a megabyte, so that a large file takes few writes,
// and no more than the file needs, so that a small one allocates little.
constexpr std::int64_t kMinBlockBytes = 4096;
constexpr std::int64_t kMaxBlockBytes = 1 << 20;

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

// An inflater rather than zlib's gz reader: the gz reader drops the end of a stream cut short
// without any error when its output buffer happens to fill as the input runs out, which would
// install a short file as complete.
bool ExpandInto(ByteSource& input, std::size_t inputBufferBytes, platform::AtomicFileWriter& output,
                std::int64_t expectedSize, InflaterMaker makeInflater) {
  if (!output.IsOpen()) return false;
  std::int64_t room = expectedSize;
  auto emit = [&](const unsigned char* data, std::size_t size) {
    if (static_cast<std::int64_t>(size) > room) return false;
    room -= static_cast<std::int64_t>(size);
    return output.Write(data, size);
  };
  const auto in = std::make_unique_for_overwrite<unsigned char[]>(inputBufferBytes);
  const auto blockSize = static_cast<std::size_t>(std::clamp(expectedSize, kMinBlockBytes, kMaxBlockBytes));
  const auto out = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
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

  const auto inflater = makeInflater();
  if (!inflater->Ready()) return false;
  const unsigned char* next = in.get();
  std::size_t available = *have;
  bool outputFilled = false;  // the inflater may still hold output for the input it took
  for (;;) {
    if (available == 0 && !outputFilled) {
      have = ReadUpTo(input, in.get(), inputBufferBytes);
      if (!have || *have == 0) return false;  // unreadable, or cut short before the member's end
      next = in.get();
      available = *have;
    }
    const Inflater::Step step = inflater->Inflate(next, available, out.get(), blockSize);
    if (step.status == Inflater::Status::Damaged) return false;
    next += step.consumed;
    available -= step.consumed;
    outputFilled = step.produced == blockSize;
    if (!emit(out.get(), step.produced)) return false;
    if (step.status != Inflater::Status::MemberEnd) continue;

    // Another member may follow; anything else after a member is ignored, as gzip tools do.
    std::memmove(in.get(), next, available);
    std::size_t kept = available;
    if (kept < 2) {
      const auto more = ReadUpTo(input, in.get() + kept, inputBufferBytes - kept);
      if (!more) return false;
      kept += *more;
    }
    if (!StartsLikeGzip(in.get(), kept)) return room == 0;
    inflater->NextMember();
    next = in.get();
    available = kept;
    outputFilled = false;
  }
}

}  // namespace vexmor
