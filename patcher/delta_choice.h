#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// The patches of the delta list this launcher may use, found by the listed file they rebuild. A
// patch is used only where it pays and can be applied here: smaller than the file's ".gz", from and
// to a file that is not empty, and small enough for this process's address space.
class DeltaChoice {
 public:
  // The list must outlive the choice: a temporary one is refused.
  explicit DeltaChoice(const std::vector<DeltaEntry>& deltas);
  explicit DeltaChoice(std::vector<DeltaEntry>&&) = delete;
  // No patches at all.
  static const DeltaChoice& None();

  // Whether a patch may start from a local copy of the entry's file of `size` bytes: only then
  // is the CRC of a copy of another size than the listed one worth reading.
  bool StartsFrom(const PatchEntry& entry, std::int64_t size) const;
  // The patch that turns a local copy of `size` bytes with `crc` (8 upper-case hexadecimal
  // digits) into the entry's file; null when none may.
  const DeltaEntry* For(const PatchEntry& entry, std::int64_t size, std::string_view crc) const;

 private:
  std::unordered_multimap<std::string_view, const DeltaEntry*> byPath_;
};

}  // namespace vexmor
