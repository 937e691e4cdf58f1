#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/system/env.h"
#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// Where a large download (a file's ".gz", or its patch) is written beside its target.
std::filesystem::path DownloadFileOf(const std::filesystem::path& target, bool patch);

// Clears what a killed or failed run left beside the listed files of `folder`: expansion
// temporaries, copies moved aside to be continued, and downloads that this attempt does not
// continue. Kept is only a large download this attempt continues (a marked entry's ".gz", or its
// patch when it is fetched as one) of no more bytes than the signed lists give it. Returns, per
// entry, the bytes so kept; called before the free space is measured, so that what was removed
// counts as free.
std::vector<std::int64_t> ClearLeftovers(platform::Env& env, const std::filesystem::path& folder,
                                         const std::vector<PatchEntry>& entries);

}  // namespace vexmor
