#pragma once

#include <array>
#include <string>
#include <vector>

namespace vexmor {

// The documents bases a file is fetched from, in the order they are tried: the attempt's own,
// then the update addresses after it, then those before it. Each serves the same release, as the
// signed list of the attempt checks file by file.
std::vector<std::string> DownloadSources(const std::string& documentsBase, const std::array<std::string, 3>& updateUrls);

}  // namespace vexmor
