#include "support/delta/delta_apply.h"

#include "platform/system/atomic_file.h"
#include "support/delta/delta_frame.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"

namespace vexmor {

bool DeltaFitsAddressSpace(std::int64_t referenceSize, std::int64_t size, std::int64_t patchSize,
                           std::size_t pointerBytes) {
  if (pointerBytes >= 8) return true;
  return referenceSize + size + patchSize <= kDeltaMappedBytesIn32Bits;
}

bool ApplyDelta(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                const DeltaEntry& delta, const DeltaResult& expected) {
  const std::int64_t referenceSize = delta.fromSize;
  if (referenceSize <= 0 || expected.size <= 0 || !DeltaFrameProblem(patch, expected.size).empty()) return false;
  auto reference = env.OpenForReading(target);
  if (!reference || reference->Size() != referenceSize) return false;
  auto referenceMap = reference->MapForReading(referenceSize);
  if (!referenceMap) return false;

  platform::AtomicFileWriter output(env, target);
  auto outputMap = output.MapForWriting(expected.size);
  if (!outputMap) return false;
  const std::string_view previous(referenceMap->Data(), referenceMap->Size());
  if (!DecodeDelta(previous, patch, outputMap->Data(), outputMap->Size()).empty()) return false;
  // The frame's own checksum is its author's. The signed SHA-256 says the file is the one the patch
  // was published to give (a CRC-32 can be made to fit by anyone), and the checksum list's CRC
  // that it is the file that list describes.
  const std::string_view written(outputMap->Data(), outputMap->Size());
  const bool expectedFile = Sha256Hex(written) == delta.toSha256 && Crc32Hex(Crc32(0, written.data(), written.size())) == expected.crc;
  // Unmapped and closed before the replace: Windows renames no file that is mapped or open.
  outputMap.reset();
  referenceMap.reset();
  reference.reset();
  return expectedFile && output.Commit();
}

}  // namespace vexmor
