#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/env.h"

namespace vexmor {

// Folder of the running executable, without a trailing separator.
std::filesystem::path GetLauncherFolder();

// Creates every missing ancestor folder of a file path through `env`, one level at a time. False
// when one of them is not a folder afterwards.
bool CreateParentDirectories(platform::Env& env, const std::filesystem::path& file);

// Last component of a path; both '/' and '\' separate folders.
std::wstring FileNameOf(std::wstring_view path);

// Local path of a listed (server-side, '/'-separated) relative path below a folder.
std::filesystem::path LocalPathOf(const std::filesystem::path& folder, std::string_view listedPath);

}  // namespace vexmor
