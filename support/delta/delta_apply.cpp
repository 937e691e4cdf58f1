#include "support/delta/delta_apply.h"

#include "platform/system/atomic_file.h"
#include "support/delta/delta_frame.h"
#include "support/digest/crc32.h"

namespace vexmor {

bool DeltaFitsAddressSpace(std::int64_t referenceSize, std::int64_t size, std::int64_t patchSize,
                           std::size_t pointerBytes) {
  if (pointerBytes >= 8) return true;
  return referenceSize + size + patchSize <= kDeltaMappedBytesIn32Bits;
}

bool ApplyDelta(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                std::int64_t referenceSize, const DeltaResult& expected) {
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
  // The frame's own checksum held; the list's CRC says it is the file the list describes.
  const std::uint32_t crc = Crc32(0, outputMap->Data(), outputMap->Size());
  // Unmapped and closed before the replace: Windows renames no file that is mapped or open.
  outputMap.reset();
  referenceMap.reset();
  reference.reset();
  return Crc32Hex(crc) == expected.crc && output.Commit();
}

}  // namespace vexmor
