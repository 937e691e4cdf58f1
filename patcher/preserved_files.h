#pragma once

#include <array>
#include <string_view>

namespace vexmor {

// The game's own settings, which the player changes: never compared, replaced or removed while
// present.
inline constexpr std::array<std::string_view, 1> kPreservedFiles = {"Vexmor/Option.ini"};

inline bool IsPreserved(std::string_view listedPath) {
  for (auto preserved : kPreservedFiles) {
    if (listedPath == preserved) return true;
  }
  return false;
}

}  // namespace vexmor
