#include "patcher/disk_need.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "patcher/download_limits.h"

namespace vexmor {

std::int64_t DiskSpaceNeeded(const std::vector<PatchEntry>& entries) {
  std::int64_t need = kDiskMarginBytes;
  // While a file is expanded, its old copy stays until the new one replaces it: each file in the
  // works holds its full expanded size in a temporary besides. A large file also has its ".gz" on
  // disk, and up to kLargeFilesInFlight of them are in the works at once; small files arrive in
  // memory and are expanded one after another, next to the large ones.
  std::vector<std::int64_t> largeTemporaries;
  std::int64_t smallTemporary = 0;
  for (const auto& entry : entries) {
    if (!entry.needsUpdate) continue;
    const std::int64_t size = std::max(0, entry.size);
    need += std::max<std::int64_t>(0, size - entry.replacedSize) + kDiskBlockBytes;
    if (entry.compressedSize >= kExpandWhileDownloadingBytes) {
      largeTemporaries.push_back(size + entry.compressedSize + 2 * kDiskBlockBytes);
    } else {
      smallTemporary = std::max(smallTemporary, size + kDiskBlockBytes);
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
