#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexmor::platform {

// The command line that starts program with arguments (UTF-8), quoted so that the C run time's
// and CommandLineToArgvW's reading of it gives back exactly these arguments.
std::wstring CommandLineOf(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace vexmor::platform
