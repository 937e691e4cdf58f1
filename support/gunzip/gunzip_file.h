#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/system/env.h"
#include "support/gunzip/inflater.h"

namespace vexmor {

// Expands an open gzip file, read from its start, into target, which it must fill with exactly
// expectedSize bytes. The source is the very file whose digest was checked, never a file reopened
// by name, which could have been swapped in between. The target is replaced only when the whole
// source was read and written; on false it is unchanged. Input that is not gzip is copied as it
// is. False when the source cannot be read, its deflate data is damaged or ends early (a truncated
// file, even one whose digest a signed list vouches for), the expansion is not expectedSize bytes
// (it stops as soon as it grows past it), or the target cannot be written (read-only, a directory,
// disk full). The source is never changed. The target is reached through env.
bool GunzipFile(platform::Env& env, platform::File& source, const std::filesystem::path& target,
                std::int64_t expectedSize, InflaterMaker makeInflater = &MakeInflater);

// The same for gzip data held in memory (a small download verified there).
bool GunzipBytes(platform::Env& env, std::string_view source, const std::filesystem::path& target,
                 std::int64_t expectedSize, InflaterMaker makeInflater = &MakeInflater);

}  // namespace vexmor
