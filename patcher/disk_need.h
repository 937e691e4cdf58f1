#pragma once

#include <cstdint>
#include <vector>

#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// Room for the version record, new folders and the file system's own records.
inline constexpr std::int64_t kDiskMarginBytes = 1 << 20;
// Each file written may end in a block it fills only partly.
inline constexpr std::int64_t kDiskBlockBytes = 4096;

// Bytes that downloading the entries marked for update needs free on the game folder's file
// system: what each new file adds beyond the file it replaces (a smaller one frees its room only
// once written, so it gives none back), the most the download's temporaries hold beyond that at
// one time, and a margin for the file system's own records and the files' last, partly used blocks.
// A file is fetched as its patch when it has one, else as its ".gz". `continued` gives, per entry
// (empty: none), the bytes of its large download that an earlier run left and this one continues.
std::int64_t DiskSpaceNeeded(const std::vector<PatchEntry>& entries, const std::vector<std::int64_t>& continued = {});

}  // namespace vexmor
