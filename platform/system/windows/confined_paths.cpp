/*
 * Confines paths to a root using case-insensitive ordinal comparison. NamesBelow matches the
 * root's parts against the absolute path's and returns the rest, and LiesBelow checks a final
 * path's prefix against a folder. Neither looks at the file system beyond making paths absolute.
 */
#include "platform/system/windows/confined_paths.h"

#include <windows.h>

namespace vexmor::platform {
namespace {

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

std::optional<std::vector<std::wstring>> NamesBelow(const std::filesystem::path& root,
                                                    const std::filesystem::path& path) {
  std::error_code error;
  const auto base = std::filesystem::absolute(root, error).lexically_normal();
  if (error) return std::nullopt;
  // Only the root is normalized: a "." or ".." in path is refused below rather than resolved.
  const auto full = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  auto part = full.begin();
  for (const auto& name : base) {
    if (name.empty()) continue;  // the empty last element of a root written with a trailing separator
    if (part == full.end() || !SameName(part->native(), name.native())) return std::nullopt;
    ++part;
  }
  std::vector<std::wstring> names;
  for (; part != full.end(); ++part) {
    if (part->empty() || *part == "." || *part == "..") return std::nullopt;
    names.push_back(part->native());
  }
  if (names.empty()) return std::nullopt;  // the root itself is no file to write
  return names;
}

bool LiesBelow(const std::wstring& folder, const std::wstring& path) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  // Folder "C:\G" with path "C:\Games\x" fails, since path[4] is 'a', while "C:\G\x" passes.
  const bool separated = folder.back() == L'\\' || path[folder.size()] == L'\\';
  return separated && SameName(std::wstring_view(path).substr(0, folder.size()), folder);
}

}  // namespace vexmor::platform
