#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexmor::platform {

// The names of the parts of `path` below `root`, in order, compared letter case aside: nullopt
// when path does not lie below root, is root itself, or has a part that is empty, "." or "..".
std::optional<std::vector<std::wstring>> NamesBelow(const std::filesystem::path& root,
                                                    const std::filesystem::path& path);

// Whether `path` (a path as the system's final path of a handle names it) lies below `folder`,
// letter case aside.
bool LiesBelow(const std::wstring& folder, const std::wstring& path);

}  // namespace vexmor::platform
