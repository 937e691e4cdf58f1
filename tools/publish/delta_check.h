#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/patch_entry.h"
#include "tools/publish/previous_release.h"
#include "tools/publish/worker_pool.h"

namespace vexmor::publish {

struct DeltaCheck {
  std::vector<std::string> problems;
  std::size_t patches = 0;  // records of the list
  std::size_t applied = 0;  // patches applied to their old version and found to give the listed file
};

// Checks a tree's delta list (already verified as signed) against its checksum list: every record
// names a listed path, says it gives the file that path's ".gz" expands to (to_sha256), and every
// patch has the listed size and digest and is one frame, with its checksum, of the listed file's
// size. contentNamed gives the tree's layout. The old versions are not part of the tree; when the
// earlier release read from previousDocuments (new_launcher of an earlier tree) holds the old
// version a record starts from, the patch is also applied to it and must give the listed size, CRC
// and SHA-256.
DeltaCheck CheckDeltas(const std::filesystem::path& documents, bool contentNamed, std::string_view list,
                       const std::vector<PatchEntry>& listed, const std::filesystem::path& previousDocuments,
                       const PreviousRelease& previous, WorkerPool& pool);

}  // namespace vexmor::publish
