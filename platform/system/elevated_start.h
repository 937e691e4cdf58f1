#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexmor::platform {

// Where the launcher runs as administrator (Windows, elevated, as its manifest asks), the folder it
// runs from decides what runs with those rights at every start: a user who could change that
// folder, or a folder above it, could put a program of their own in the launcher's place. This
// checks that only administrators can change the launcher's folder and move any folder above it,
// then protects the launcher's own files (`ownFiles` that exist, with the console companion of a
// program and the crash dumps in `folder`): only administrators may change them, users may read and
// run them. Returns the text to show instead of running (naming the folder or file and what to do),
// nullopt when the launcher may run, and always nullopt where it does not run elevated.
std::optional<std::string> SecureElevatedStart(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& ownFiles);

}  // namespace vexmor::platform
