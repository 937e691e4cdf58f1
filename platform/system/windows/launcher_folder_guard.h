#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexmor::platform {

// The two halves of SecureElevatedStart, which runs them only where the launcher runs elevated.

// Whether the launcher may run elevated from `folder`: nullopt when only administrators can
// change it and move the folders above it (others_access.h); otherwise the text that names the
// first such folder, the nearest, and what to do.
std::optional<std::string> CheckLauncherFolder(const std::filesystem::path& folder);

// Gives each of `files` that exists the protected access list of the launcher's own files
// (access_lists.h). nullopt when every one has it; otherwise the text that names the first that
// cannot: a link, a file with a second name, one the system refuses.
std::optional<std::string> ProtectOwnFiles(const std::vector<std::filesystem::path>& files);

}  // namespace vexmor::platform
