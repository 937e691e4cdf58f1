#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/env.h"
#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// What the files to update lack in free space.
struct SpaceShortage {
  std::int64_t missingBytes = 0;   // summed over the file systems that lack room; 0 when all fit
  std::vector<std::string> lines;  // one for each of them, for the log
};

// Compares, for each file system that the files marked for update lie on (a game folder may be a
// mount point, or a junction to another volume), what its files need (DiskSpaceNeeded of them
// alone) with its free space. A file's file system is that of the nearest of its folders that
// exists; one whose file system cannot be told counts on the launcher folder's. A file system
// that cannot tell its free space lacks nothing. `continued` as for DiskSpaceNeeded.
SpaceShortage FindSpaceShortage(platform::Env& env, const std::filesystem::path& launcherFolder,
                                const std::vector<PatchEntry>& entries, const std::vector<std::int64_t>& continued);

}  // namespace vexmor
