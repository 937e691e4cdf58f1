/*
 * Checks that a path lies below a root and that none of its existing parts below the root is a
 * reparse point. Both paths are made absolute and normalized, the root's parts are matched to the
 * path's leading parts ignoring case, and then each longer prefix of the rest is checked by its
 * file attributes.
 */
#include "platform/system/windows/reparse_points.h"

#include <windows.h>

namespace vexmor::platform {
namespace {

// An ordinal comparison that ignores case, without locale rules, so "Games" and "GAMES" match.
bool SameName(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

bool HasNoReparsePointBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code error;
  const auto base = std::filesystem::absolute(root, error).lexically_normal();
  if (error) return false;
  const auto full = std::filesystem::absolute(path, error).lexically_normal();
  if (error) return false;
  auto part = full.begin();
  for (const auto& name : base) {
    if (name.empty()) continue;  // the empty last element of a root written with a trailing separator
    if (part == full.end() || !SameName(*part, name)) return false;
    ++part;
  }
  if (part == full.end()) return false;  // the root itself is no file to write
  std::filesystem::path current = base;
  for (; part != full.end(); ++part) {
    if (part->empty() || *part == "." || *part == "..") return false;
    current /= *part;
    const DWORD attributes = GetFileAttributesW(current.c_str());
    // A missing part ends the walk as a pass, since nothing below it exists yet; any other
    // failure, such as denied access, counts as a fail.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD reason = GetLastError();
      return reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  }
  return true;
}

}  // namespace vexmor::platform
