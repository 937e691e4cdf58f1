#include "support/paths/paths.h"

#include <algorithm>

#include "platform/system/module_path.h"

namespace vexmor {

std::filesystem::path GetLauncherFolder() {
  return platform::GetModulePath().parent_path();
}

bool CreateParentDirectories(platform::Env& env, const std::filesystem::path& file) {
  using Path = std::filesystem::path;
  // Both '/' and the system's own separator ('\\' on Windows) separate folders.
  static constexpr Path::value_type kSeparators[] = {'/', Path::preferred_separator, 0};
  const Path::string_type& text = file.native();
  const auto last = text.find_last_of(kSeparators);
  // The root ("/", "C:\\") is never a folder to create; a separator at position 0 never cuts.
  const auto first = std::max<std::size_t>(1, file.root_path().native().size());
  if (last == Path::string_type::npos || last < first) return true;
  for (auto cut = text.find_first_of(kSeparators, first); cut != Path::string_type::npos && cut <= last;
       cut = text.find_first_of(kSeparators, cut + 1)) {
    if (!env.CreateFolder(Path(text.substr(0, cut)))) return false;
  }
  return true;
}

std::wstring FileNameOf(std::wstring_view path) {
  const auto cut = path.find_last_of(L"/\\");
  return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

std::filesystem::path LocalPathOf(const std::filesystem::path& folder, std::string_view listedPath) {
  return folder / std::filesystem::path(std::string(listedPath));
}

}  // namespace vexmor
