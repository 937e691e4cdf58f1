#include "support/delta/delta_apply.h"

#include "platform/system/atomic_file.h"
#include "support/delta/delta_frame.h"
#include "support/delta/delta_segments.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"

namespace vexmor {
namespace {

// Whether the reference, the new file and the patch can all be mapped at once.
bool MapsFit(std::int64_t referenceSize, std::int64_t size, std::int64_t patchSize, std::size_t pointerBytes) {
  return pointerBytes >= 8 || referenceSize + size + patchSize <= kDeltaMappedBytesIn32Bits;
}

// The reference and the new file mapped, never held in memory; each frame decoded against its
// stretch of the reference map into its place in the new file's map.
bool ApplyMapped(platform::Env& env, const std::vector<std::string_view>& frames,
                 const std::vector<DeltaSegment>& segments, const std::filesystem::path& target,
                 const DeltaEntry& delta, const DeltaResult& expected) {
  auto reference = env.OpenForReading(target);
  if (!reference || reference->Size() != delta.fromSize) return false;
  auto referenceMap = reference->MapForReading(delta.fromSize);
  if (!referenceMap) return false;

  platform::AtomicFileWriter output(env, target);
  auto outputMap = output.MapForWriting(expected.size);
  if (!outputMap) return false;
  const DeltaDecoder decoder;
  std::size_t result = 0;
  std::size_t wanted = 0;
  std::uint32_t crc = 0;
  Sha256Stream digest;
  // Over the maps, nothing that needs destroying: the reference is the installed file, which another
  // program may cut short meanwhile, and that ends this work at the access instead of the launcher.
  auto decodeAndDigest = [&] {
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const DeltaSegment& segment = segments[i];
      wanted = static_cast<std::size_t>(segment.size);
      // Within maps that fit the address space, so every offset fits a pointer.
      const std::string_view stretch(referenceMap->Data() + static_cast<std::size_t>(segment.referenceOffset),
                                     static_cast<std::size_t>(segment.referenceSize));
      result = decoder.Decode(stretch, frames[i], outputMap->Data() + static_cast<std::size_t>(segment.offset), wanted);
      if (result != wanted) return;
    }
    crc = Crc32(0, outputMap->Data(), outputMap->Size());
    digest.Update(outputMap->Data(), outputMap->Size());
  };
  if (!platform::RunOverMaps(decodeAndDigest)) return false;
  // The frame's own checksum is its author's. The signed SHA-256 says the file is the one the patch
  // was published to give (a CRC-32 can be made to fit by anyone), and the checksum list's CRC that
  // it is the file that list describes.
  const bool expectedFile =
      decoder.Problem(result, wanted).empty() && digest.FinishHex() == delta.toSha256 && Crc32Hex(crc) == expected.crc;
  // Unmapped and closed before the replace: Windows renames no file that is mapped or open.
  outputMap.reset();
  referenceMap.reset();
  reference.reset();
  return expectedFile && output.Commit();
}

// Where the files cannot be mapped whole (a 32-bit process): each frame's stretch of the reference
// is read, and its segment written, one at a time, so that a file of any size is rebuilt.
bool ApplyInPieces(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                   const DeltaEntry& delta, const DeltaResult& expected) {
  auto reference = env.OpenForReading(target);
  if (!reference || reference->Size() != delta.fromSize) return false;
  platform::AtomicFileWriter output(env, target);
  if (!output.IsOpen()) return false;
  std::uint32_t crc = 0;
  Sha256Stream digest;
  const ReadReference read = [&reference](std::int64_t offset, char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const auto got = reference->ReadAt(offset + static_cast<std::int64_t>(done), buffer + done, size - done);
      if (!got || *got == 0) return false;  // unreadable, or cut short meanwhile
      done += *got;
    }
    return true;
  };
  const TakeOutput take = [&](std::string_view bytes) {
    crc = Crc32(crc, bytes.data(), bytes.size());
    digest.Update(bytes.data(), bytes.size());
    return output.Write(bytes.data(), bytes.size());
  };
  // See ApplyMapped for why both the SHA-256 and the CRC must hold.
  const bool expectedFile = DecodeDeltaSegments(patch, delta.fromSize, expected.size, read, take).empty() &&
                            digest.FinishHex() == delta.toSha256 && Crc32Hex(crc) == expected.crc;
  reference.reset();  // closed before the replace: Windows renames no file that is open
  return expectedFile && output.Commit();
}

}  // namespace

bool DeltaFitsAddressSpace(std::int64_t referenceSize, std::int64_t size, std::int64_t patchSize,
                           std::size_t pointerBytes) {
  if (pointerBytes >= 8) return true;
  return LargestSegmentBytes(referenceSize, size) + patchSize <= kDeltaMappedBytesIn32Bits;
}

bool ApplyDelta(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                const DeltaEntry& delta, const DeltaResult& expected, std::size_t pointerBytes) {
  if (delta.fromSize <= 0 || expected.size <= 0) return false;
  const std::vector<DeltaSegment> segments = DeltaSegments(delta.fromSize, expected.size);
  std::vector<std::string_view> frames;
  if (!SplitDeltaFrames(patch, segments, frames).empty()) return false;
  return MapsFit(delta.fromSize, expected.size, static_cast<std::int64_t>(patch.size()), pointerBytes)
             ? ApplyMapped(env, frames, segments, target, delta, expected)
             : ApplyInPieces(env, patch, target, delta, expected);
}

}  // namespace vexmor
