/*
 * Indexes the delta list's patches by the listed path they rebuild and answers two questions for
 * the check: whether a local copy of some size could be patched at all, and which patch fits its
 * size and CRC. Both walk every patch listed for the path and apply the same usability test.
 */
#include "patcher/delta_choice.h"

#include "support/delta/delta_apply.h"

namespace vexmor {
namespace {

// A patch of exactly the ".gz" size is refused too: with compressedSize 500, patchSize 500 fails
// the strict less-than.
bool Usable(const PatchEntry& entry, const DeltaEntry& delta) {
  return entry.size > 0 && delta.fromSize > 0 && delta.patchSize < entry.compressedSize &&
         DeltaFitsAddressSpace(delta.fromSize, entry.size, delta.patchSize);
}

}  // namespace

DeltaChoice::DeltaChoice(const std::vector<DeltaEntry>& deltas) {
  // Keys are views into the list's own path strings, and a multimap keeps several patches of one
  // path side by side.
  for (const DeltaEntry& delta : deltas) byPath_.emplace(delta.path, &delta);
}

const DeltaChoice& DeltaChoice::None() {
  static const std::vector<DeltaEntry> kNoDeltas;
  // Built once over an empty list that lives as long as the program.
  static const DeltaChoice kNone(kNoDeltas);
  return kNone;
}

bool DeltaChoice::StartsFrom(const PatchEntry& entry, std::int64_t size) const {
  const auto [first, last] = byPath_.equal_range(entry.path);
  for (auto it = first; it != last; ++it) {
    if (it->second->fromSize == size && Usable(entry, *it->second)) return true;
  }
  return false;
}

const DeltaEntry* DeltaChoice::For(const PatchEntry& entry, std::int64_t size, std::string_view crc) const {
  const auto [first, last] = byPath_.equal_range(entry.path);
  for (auto it = first; it != last; ++it) {
    const DeltaEntry& delta = *it->second;
    if (delta.fromSize == size && delta.fromCrc == crc && Usable(entry, delta)) return &delta;
  }
  return nullptr;
}

}  // namespace vexmor
