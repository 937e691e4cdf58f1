#include "support/digest/sha256_file.h"

#include <memory>

#include "platform/system/env.h"
#include "support/digest/sha256_stream.h"

namespace vexmor {
namespace {

constexpr std::size_t kBlockSize = 65536;

}  // namespace

std::string Sha256FileHex(platform::File& file) {
  Sha256Stream digest;
  // One buffer for the whole file: memory use does not depend on the file size.
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
  for (std::int64_t offset = 0;;) {
    const auto count = file.ReadAt(offset, buffer.get(), kBlockSize);
    if (!count) return "";  // a digest of part of the file would only pose as a mismatch
    if (*count == 0) break;
    digest.Update(buffer.get(), *count);
    offset += static_cast<std::int64_t>(*count);
  }
  return digest.FinishHex();
}

std::string Sha256FileHex(const std::filesystem::path& path) {
  const auto file = platform::Env::Default().OpenForReading(path);
  return file ? Sha256FileHex(*file) : "";
}

}  // namespace vexmor
