#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexmor {

// A launcher executable carries its own version as a marked text, so that the publisher can read
// it from the file without running it, whatever system the launcher was built for.
inline constexpr std::string_view kLauncherVersionMarkPrefix = "VEXMOR-LAUNCHER-VERSION:";

// The mark as the executable stores it: the prefix, the version in decimal digits, then NUL bytes.
constexpr std::array<char, 40> LauncherVersionMark(std::int32_t version) {
  std::array<char, 40> mark{};
  std::size_t end = 0;
  for (char c : kLauncherVersionMarkPrefix) mark[end++] = c;
  char digits[10] = {};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + version % 10);
    version /= 10;
  } while (version > 0);
  while (count > 0) mark[end++] = digits[--count];
  return mark;
}

// The version of the first mark in an executable's bytes: the prefix, the decimal digits of a
// number from 1 to 2147483647 and a NUL byte. Empty when the bytes carry no such mark.
std::optional<std::int32_t> FindLauncherVersionMark(std::string_view bytes);

}  // namespace vexmor
