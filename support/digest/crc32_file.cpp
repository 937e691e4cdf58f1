#include "support/digest/crc32_file.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>

#include <zlib.h>

#include "support/digest/crc32.h"

namespace vexmor {
namespace {

// Blocks of 256 KiB still fit the CPU's cache between the read and the CRC, and take a quarter of
// the system calls of 64 KiB ones: a check of a gigabyte in the page cache took 28 % less time.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::int64_t kMinBufferBytes = 4096;
constexpr std::int64_t kToEnd = -1;
// zlib combines over a z_off_t, a long, which has 32 bits on Windows: longer stretches are
// combined in steps of this many bytes.
constexpr std::int64_t kCombineStep = std::int64_t{1} << 30;

struct RangeCrc {
  std::uint32_t crc = 0;
  std::int64_t length = 0;  // bytes read
};

// CRC of the bytes from `begin` up to `end`, or with kToEnd up to the end of the file, which is
// expected at expectedEnd but may lie further.
std::optional<RangeCrc> Crc32OfRange(platform::File& file, std::int64_t begin, std::int64_t end, std::int64_t expectedEnd,
                                     const std::function<void(std::int64_t)>& onBlock) {
  // One byte more than a small file is expected to hold shows its end without another read.
  const auto bufferSize = static_cast<std::size_t>(
      std::clamp<std::int64_t>(expectedEnd - begin + 1, kMinBufferBytes, static_cast<std::int64_t>(kBlockSize)));
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  RangeCrc range;
  for (std::int64_t offset = begin; end == kToEnd || offset < end;) {
    const auto want =
        end == kToEnd ? bufferSize : static_cast<std::size_t>(std::min<std::int64_t>(bufferSize, end - offset));
    const auto read = file.ReadAt(offset, buffer.get(), want);
    if (!read) return std::nullopt;
    const auto count = static_cast<std::int64_t>(*read);
    if (count == 0) break;  // the file shrank meanwhile: the CRC covers what is there
    range.crc = Crc32(range.crc, buffer.get(), *read);
    range.length += count;
    offset += count;
    onBlock(count);
    // A regular file reads short only at its end: past the expected size, that spares the read
    // that would deliver nothing, one system call per small file.
    if (end == kToEnd && *read < want && offset >= expectedEnd) break;
  }
  return range;
}

// The CRC of two stretches one after the other. Combining is linear: the first CRC moved past the
// second stretch's length (combined with the CRC 0 of that many zero bytes, in steps) and then
// combined with the second CRC over no length at all.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::int64_t secondLength) {
  uLong moved = first;
  for (std::int64_t left = secondLength; left > 0; left -= kCombineStep) {
    moved = crc32_combine(moved, 0, static_cast<z_off_t>(std::min(left, kCombineStep)));
  }
  return static_cast<std::uint32_t>(moved ^ second);
}

}  // namespace

std::optional<std::uint32_t> Crc32OfFile(platform::File& file, std::int64_t size, const std::function<void(std::int64_t)>& onBlock) {
  if (size < kCrc32SplitBytes) {
    const auto whole = Crc32OfRange(file, 0, kToEnd, size, onBlock);
    return whole ? std::optional(whole->crc) : std::nullopt;
  }

  // The two halves are read at once: reading, not the CRC, bounds a check of files in the page
  // cache, and one thread copies at well below the memory's bandwidth.
  const std::int64_t half = size / 2 / kBlockSize * kBlockSize;
  std::future<std::optional<RangeCrc>> first;
  try {
    first = std::async(std::launch::async, [&] { return Crc32OfRange(file, 0, half, half, onBlock); });
  } catch (const std::system_error&) {  // no thread to be had: one reader does it all
    const auto whole = Crc32OfRange(file, 0, kToEnd, size, onBlock);
    return whole ? std::optional(whole->crc) : std::nullopt;
  }
  const auto second = Crc32OfRange(file, half, kToEnd, size, onBlock);
  const auto firstCrc = first.get();
  if (!firstCrc || !second) return std::nullopt;
  return Crc32Combine(firstCrc->crc, second->crc, second->length);
}

}  // namespace vexmor
