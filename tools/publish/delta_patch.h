#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/publish/progress.h"

namespace vexmor::publish {

// Writes to patch one zstd frame whose content is next, compressed with previous as its reference
// prefix: the frame matches next against previous over any distance (long-distance matching, a
// window reaching from the end of next back to the start of previous), so an unchanged stretch
// costs a few bytes wherever it moved. The frame carries next's size and checksum. Adds the bytes
// of next to progress as they are taken. Returns the problem, empty on success; sha256 is then the
// patch's digest (64 lower-case hexadecimal digits).
std::string MakeDeltaPatch(std::string_view previous, std::string_view next, const std::filesystem::path& patch,
                           ProgressMeter& progress, std::string& sha256);

}  // namespace vexmor::publish
