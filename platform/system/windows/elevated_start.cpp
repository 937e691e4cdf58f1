// The checks and protection of an elevated start.
#include "platform/system/elevated_start.h"

#include <windows.h>

#include "platform/system/windows/crash_dump_names.h"
#include "platform/system/windows/launcher_folder_guard.h"
#include "platform/system/windows/user_start.h"

namespace vexmor::platform {
namespace {

// Under Wine every program of a session runs as the same Unix user, elevated or not, and the
// access lists it shows are made up from the Unix permissions: there are no rights to take over,
// and nothing in those lists to judge. The launcher's files are protected there all the same.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// `files`, with the console companion of each program and the crash dumps in `folder`.
std::vector<std::filesystem::path> WithCompanions(const std::filesystem::path& folder,
                                                  std::vector<std::filesystem::path> files) {
  for (std::size_t i = 0, given = files.size(); i < given; ++i) {
    if (files[i].extension() == L".exe") files.push_back(std::filesystem::path(files[i]).replace_extension(L".com"));
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder / kDumpNamePattern).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      files.push_back(folder / found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return files;
}

}  // namespace

std::optional<std::string> SecureElevatedStart(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& ownFiles) {
  if (!IsElevated()) return std::nullopt;
  if (!RunsUnderWine()) {
    if (auto refusal = CheckLauncherFolder(folder)) return refusal;
  }
  return ProtectOwnFiles(WithCompanions(folder, ownFiles));
}

}  // namespace vexmor::platform
