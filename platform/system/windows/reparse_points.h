#pragma once

#include <filesystem>

namespace vexmor::platform {

// Whether path lies below root (letter case aside) and none of its parts below root, the last one
// included, is a junction, a symbolic link or another reparse point as it stands now. Parts that
// do not exist yet pass: whatever makes them makes plain folders and files. The root itself may be
// a link: the player or the installer chose where it points.
bool HasNoReparsePointBelow(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vexmor::platform
