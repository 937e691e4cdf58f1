#include "platform/system/module_path.h"

#include <windows.h>

#include <string>

namespace vexmor::platform {

std::filesystem::path GetModulePath() {
  // A name that fills the buffer may have been cut: ask again with a larger one.
  for (DWORD size = MAX_PATH;; size += MAX_PATH) {
    std::wstring name(size, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
    if (length == 0) return {};
    if (length < size) return std::filesystem::path(name.substr(0, length));
  }
}

}  // namespace vexmor::platform
