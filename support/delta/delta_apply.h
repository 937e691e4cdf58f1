#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/env.h"
#include "support/patchinfo/delta_list.h"

namespace vexmor {

// Bytes a 32-bit process maps at most for one patch: the reference, the new file and the patch
// together. Such a process has 2 GiB of address space for everything, in pieces; 1 GiB in three
// maps leaves room for the rest, and keeps the frame's window within what its zstd decodes.
inline constexpr std::int64_t kDeltaMappedBytesIn32Bits = std::int64_t{1} << 30;

// Whether a patch can be applied in a process with pointers of `pointerBytes`: its three maps must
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
// and the new file are mapped, never held in memory; the new file is written beside the target.
// False, with the target as it was, when the reference is not that long or cannot be mapped, the
// patch is not one complete frame with its checksum and the expected size, does not decode against
// the reference, gives anything but the expected size and CRC and the SHA-256 the delta list signs
// (delta.toSha256), or the new file cannot be written. Reaches the files through env.
bool ApplyDelta(platform::Env& env, std::string_view patch, const std::filesystem::path& target,
                const DeltaEntry& delta, const DeltaResult& expected);

}  // namespace vexmor
