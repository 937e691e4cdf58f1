/*
 * Orders the documents bases a file is fetched from: the attempt's own base first, then each
 * update address's "/new_launcher" base once, starting after the attempt's own and wrapping
 * around.
 */
#include "patcher/download_sources.h"

#include <algorithm>

namespace vexmor {

std::vector<std::string> DownloadSources(const std::string& documentsBase, const std::array<std::string, 3>& updateUrls) {
  const std::size_t count = updateUrls.size();
  std::size_t own = count;  // none: the attempt's base is no update address
  for (std::size_t i = 0; i < count; ++i) {
    if (updateUrls[i] + "/new_launcher" == documentsBase) own = i;
  }
  // For example, a base equal to updateUrls[1] + "/new_launcher" gives next = 2, so the order is
  // base, [2], [0]; [1] is skipped as a duplicate.
  const std::size_t next = own == count ? 0 : own + 1;
  std::vector<std::string> sources{documentsBase};
  for (std::size_t step = 0; step < count; ++step) {
    const std::string base = updateUrls[(next + step) % count] + "/new_launcher";
    if (std::find(sources.begin(), sources.end(), base) == sources.end()) sources.push_back(base);
  }
  return sources;
}

}  // namespace vexmor
