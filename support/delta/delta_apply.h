#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/env.h"
#include "support/patchinfo/delta_list.h"

namespace vexmor {

// Bytes a 32-bit process takes at most for one patch: the patch, mapped, and the reference and the
// new file, mapped when they fit, otherwise a stretch and a segment at a time in memory
// (DeltaSegments). Such a process has 2 GiB of address space for everything, in pieces; 1 GiB
// leaves room for the rest.
inline constexpr std::int64_t kDeltaMappedBytesIn32Bits = std::int64_t{1} << 30;

// Whether a patch can be applied in a process with pointers of `pointerBytes`: what it takes must
// fit its address space.
bool DeltaFitsAddressSpace(std::int64_t referenceSize, std::int64_t size, std::int64_t patchSize,
                           std::size_t pointerBytes = sizeof(void*));

// What a patch is to give, as the checksum list describes the new file.
struct DeltaResult {
  std::int64_t size = 0;
  std::string crc;  // CRC-32, 8 upper-case hexadecimal digits
};

// Turns the file at `target`, the earlier version the patch `delta` describes (delta.fromSize bytes
// long), into the file the patch gives, and puts it in the target's place at once. The reference
// and the new file are mapped, never held in memory, where a process with pointers of
// `pointerBytes` has room for them; otherwise (a 32-bit process and a large file) the patch's
// frames (DeltaSegments) are applied one at a time, each stretch of the reference read and each
// segment written. The new file is written beside the target. False, with the target as it was,
// when the reference is not that long or cannot be read, the patch is not exactly its frames, each
// complete with its checksum and its size, does not decode against
// the reference, gives anything but the expected size and CRC and the SHA-256 the delta list signs
// (delta.toSha256), or the new file cannot be written. Reaches the files through env.
bool ApplyDelta(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                const DeltaEntry& delta, const DeltaResult& expected, std::size_t pointerBytes = sizeof(void*));

}  // namespace vexmor
