#include "patcher/disk_need.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "patcher/download_limits.h"
#include "support/patchinfo/delta_list.h"

namespace vexmor {

std::int64_t DiskSpaceNeeded(const std::vector<PatchEntry>& entries, const std::vector<std::int64_t>& continued) {
  std::int64_t need = kDiskMarginBytes;
  // A file is expanded (or patched) into a temporary that is renamed into its place, and the file
  // it replaces stays until then: beyond the file's own growth, counted above for every file, a
  // file in the works holds the smaller of its new and its old size. A large download (a ".gz" or
  // a patch) is also on disk until its file is done, and up to kLargeFilesInFlight of them are in
  // the works at once; small ones arrive in memory and are expanded or applied one after another,
  // next to the large ones. A patched file's ".gz" is never fetched.
  std::vector<std::int64_t> largeTemporaries;
  std::int64_t smallTemporary = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PatchEntry& entry = entries[i];
    if (!entry.needsUpdate) continue;
    const std::int64_t size = std::max<std::int64_t>(0, entry.size);
    need += std::max<std::int64_t>(0, size - entry.replacedSize) + kDiskBlockBytes;
    const std::int64_t keptBeside = std::min(size, entry.replacedSize);
    const std::int64_t fetched = entry.delta ? entry.delta->patchSize : entry.compressedSize;
    if (fetched >= kExpandWhileDownloadingBytes) {
      // What an earlier run left is on disk already; it is copied into a new file before it goes,
      // so the download holds the larger of that copy and the bytes still to come.
      const std::int64_t kept = i < continued.size() ? std::clamp<std::int64_t>(continued[i], 0, fetched) : 0;
      largeTemporaries.push_back(keptBeside + std::max(kept, fetched - kept) + 2 * kDiskBlockBytes);
    } else {
      smallTemporary = std::max(smallTemporary, keptBeside + kDiskBlockBytes);
    }
  }
  const auto together = std::min(largeTemporaries.size(), kLargeFilesInFlight);
  std::partial_sort(largeTemporaries.begin(), largeTemporaries.begin() + static_cast<std::ptrdiff_t>(together),
                    largeTemporaries.end(), std::greater<>());
  return need + smallTemporary +
         std::accumulate(largeTemporaries.begin(), largeTemporaries.begin() + static_cast<std::ptrdiff_t>(together),
                         std::int64_t{0});
}

}  // namespace vexmor
