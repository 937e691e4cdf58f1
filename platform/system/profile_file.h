#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/system/env.h"

namespace vexmor::platform {

// Settings kept in a profile (INI) file such as "Launcher.ini"; section and key names match
// without regard to ASCII case. The file is read and written through env. Only a regular file of
// at most 64 KiB, not reached through a link, is read; anything else at the path (a link, a pipe, a
// larger file) counts as a missing file, which a write replaces.

// The integer under section and key. defaultValue when the file, the section or the key is
// missing or the file cannot be read; a value without leading digits gives 0.
std::int32_t ReadProfileInt(Env& env, const std::filesystem::path& file, std::string_view section,
                            std::string_view key, std::int32_t defaultValue);

// The text under section and key, as FindProfileValue gives it; defaultValue when the file, the
// section or the key is missing or the file cannot be read.
std::string ReadProfileString(Env& env, const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// Sets key in section to value, creating the file, the section and the key when missing and keeping
// every other line as it was. The file is replaced atomically and durably (flushed before and after
// the rename): a failed write leaves it unchanged.
// False when the file cannot be read or written or the names cannot be stored.
bool WriteProfileValue(Env& env, const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view value);

// Sets several keys of one section as WriteProfileValue sets one, in one replacement of the file:
// values that belong together are never written apart.
struct ProfileValue {
  std::string_view key;
  std::string_view value;
};
bool WriteProfileValues(Env& env, const std::filesystem::path& file, std::string_view section,
                        std::span<const ProfileValue> values);

}  // namespace vexmor::platform
