#include "support/gunzip/gunzip_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/system/atomic_file.h"
#include "support/gunzip/byte_source.h"
#include "support/gunzip/gunzip_stream.h"

namespace vexmor {

bool GunzipFile(platform::Env& env, platform::File& source, const std::filesystem::path& target,
                std::int64_t expectedSize, InflaterMaker makeInflater) {
  platform::AtomicFileWriter output(env, target);
  if (!output.IsOpen()) return false;
  // A small file needs no large input buffer, which would be allocated and touched per file.
  const std::int64_t size = source.Size().value_or(0);
  const auto bufferBytes = static_cast<std::size_t>(
      std::clamp<std::int64_t>(size + 1, 4096, static_cast<std::int64_t>(kGunzipInputBufferBytes)));
  FileByteSource bytes(source);
  return ExpandInto(bytes, bufferBytes, output, expectedSize, makeInflater) && output.Commit();
}

bool GunzipBytes(platform::Env& env, std::string_view source, const std::filesystem::path& target,
                 std::int64_t expectedSize, InflaterMaker makeInflater) {
  platform::AtomicFileWriter output(env, target);
  if (!output.IsOpen()) return false;
  // The input is all there: one piece of it at a time is copied, never more than the input has.
  const auto bufferBytes = static_cast<std::size_t>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(source.size()) + 1, 4096, static_cast<std::int64_t>(kGunzipInputBufferBytes)));
  MemoryByteSource bytes(source);
  return ExpandInto(bytes, bufferBytes, output, expectedSize, makeInflater) && output.Commit();
}

}  // namespace vexmor
