#include "patcher/disk_need.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "patcher/download_limits.h"

namespace vexmor {

std::int64_t DiskSpaceNeeded(const std::vector<PatchEntry>& entries) {
  std::int64_t need = kDiskMarginBytes;
  // A file is expanded into a temporary that is renamed into its place, and the file it replaces
  // stays until then: beyond the file's own growth, counted above for every file, a file in the
  // works holds the smaller of its new and its old size. A large file also has its ".gz" on disk
  // until it is done, and up to kLargeFilesInFlight of them are in the works at once; small files
  // arrive in memory and are expanded one after another, next to the large ones.
  std::vector<std::int64_t> largeTemporaries;
  std::int64_t smallTemporary = 0;
  for (const auto& entry : entries) {
    if (!entry.needsUpdate) continue;
    const std::int64_t size = std::max(0, entry.size);
    need += std::max<std::int64_t>(0, size - entry.replacedSize) + kDiskBlockBytes;
    const std::int64_t keptBeside = std::min(size, entry.replacedSize);
    if (entry.compressedSize >= kExpandWhileDownloadingBytes) {
      largeTemporaries.push_back(keptBeside + entry.compressedSize + 2 * kDiskBlockBytes);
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
