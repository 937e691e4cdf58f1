/*
 * Checks, for a launcher running elevated, that its folder and each folder above it up to the root
 * can be changed only by administrators, and gives the launcher's own files a protected access
 * list. Both functions return nullopt on success, or else a refusal text that names the first path
 * that failed and what to do. CheckLauncherFolder climbs through parent_path, reads each folder's
 * owner and access list, and asks OthersMay about it. ProtectOwnFiles opens each file without
 * following links before protecting it.
 */
#include "platform/system/windows/launcher_folder_guard.h"

#include <windows.h>
#include <aclapi.h>

#include "platform/system/system_error.h"
#include "platform/system/windows/access_lists.h"
#include "platform/system/windows/native_files.h"
#include "platform/system/windows/others_access.h"
#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + WideToUtf8(path.native()) + "\""; }

std::string FolderRefusal(const std::filesystem::path& folder, const std::string& why) {
  return "Vexmor Launcher runs as administrator, but " + why +
         ". Install the launcher into Program Files, or let only administrators change " + Quoted(folder) +
         " and the folders above it (Properties > Security > Advanced).";
}

std::string FileRefusal(const std::filesystem::path& file, const std::string& why) {
  return "Vexmor Launcher runs as administrator, but cannot keep other users from changing " + Quoted(file) + ": " +
         why + ". Delete " + Quoted(file) + " and start the launcher again.";
}

}  // namespace

std::optional<std::string> CheckLauncherFolder(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder;; at = at.parent_path()) {
    const bool isRoot = !at.has_relative_path();
    const ACCESS_MASK rights = at == folder ? kChangeFolderRights : isRoot ? kReplaceRootRights : kReplaceFolderRights;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(at.c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                              nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
      // GetNamedSecurityInfoW returns its error instead of setting it, so it is set here before
      // LastErrorText is called.
      SetLastError(error);
      return FolderRefusal(at, "who may change the folder " + Quoted(at) + " cannot be read (" + LastErrorText() + ")");
    }
    const bool others = OthersMay(descriptor, rights);
    // Freed before either return, once OthersMay is done with it.
    LocalFree(descriptor);
    if (others) {
      return FolderRefusal(at, "users who are not administrators can change the folder " + Quoted(at) +
                                   ", so they could put a program of their own in the launcher's place");
    }
    // The climb stops only at the root, which has no relative path.
    if (isRoot) return std::nullopt;
  }
}

std::optional<std::string> ProtectOwnFiles(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    // The name itself: a link there is opened as a link, never followed.
    const UniqueHandle handle(CreateFileW(file.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
      const DWORD error = GetLastError();
      // A file that does not exist yet has nothing to protect and is skipped.
      if (error == ERROR_FILE_NOT_FOUND) continue;
      return FileRefusal(file, LastErrorText());
    }
    // The handle is that of the link itself, because the file was opened with
    // FILE_FLAG_OPEN_REPARSE_POINT.
    if (IsReparsePoint(handle.Get())) return FileRefusal(file, "it is a link to another file");
    if (!ProtectOwnFile(handle.Get())) {
      return FileRefusal(file, GetLastError() == kErrorSecondName ? "it has a second name (a hard link) elsewhere"
                                                                  : LastErrorText());
    }
  }
  return std::nullopt;
}

}  // namespace vexmor::platform
