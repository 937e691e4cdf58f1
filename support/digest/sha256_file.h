#pragma once

#include <filesystem>
#include <string>

#include "platform/system/file.h"

namespace vexmor {

// SHA-256 of a file's contents, from its start, as 64 lower-case hexadecimal digits, the form the
// signed documents list. Empty when the file cannot be read (a directory included).
std::string Sha256FileHex(platform::File& file);

// The same for a file opened by path on this system; empty also when it cannot be opened.
std::string Sha256FileHex(const std::filesystem::path& path);

}  // namespace vexmor
