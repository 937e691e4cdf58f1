// The file operations of the Windows Env.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/system/windows/access_lists.h"
#include "platform/system/windows/windows_env.h"
#include "platform/system/windows/windows_file.h"

namespace vexmor::platform {
namespace {

// Others may read, write, rename and delete what this process has open, as with the C run time's
// own opens: the check must not lock the game out of its files, nor a download its readers.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the check learns of a path that gives it no file to read.
CheckedFile Unreadable(FileKind kind) {
  CheckedFile checked;
  checked.kind = kind;
  return checked;
}

UniqueHandle Open(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return UniqueHandle(
      CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
}

// A handle the engine may write through: a file on a disk, not a device, not marked read-only
// (checked rather than trusting the open: Wine, run as root, opens such a file for writing) and,
// when the path was opened without following a link, not the link itself. Confined, also no file
// with a second name elsewhere (a hard link), whose contents a write here would change there.
bool IsPlainDiskFile(HANDLE handle, bool confined) {
  BY_HANDLE_FILE_INFORMATION information{};
  constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & kRefused) == 0 && (!confined || information.nNumberOfLinks <= 1);
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

namespace {

// What stands at path, opened with `flags`; with FILE_FLAG_OPEN_REPARSE_POINT a junction or
// symbolic link is opened as itself and counts as no regular file.
CheckedFile Check(const std::filesystem::path& path, DWORD flags) {
  UniqueHandle handle = Open(path, GENERIC_READ, OPEN_EXISTING, flags);
  if (!handle) {
    const DWORD error = GetLastError();
    // Whatever cannot even be looked at counts as absent, as it does for the opener.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (IsMissing(error) || attributes == INVALID_FILE_ATTRIBUTES) return Unreadable(FileKind::Missing);
    return Unreadable(attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::NotRegular : FileKind::CannotOpen);
  }
  // A device name reaches no file on a disk; reading it could wait for ever.
  if (GetFileType(handle.Get()) != FILE_TYPE_DISK) return Unreadable(FileKind::NotRegular);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.Get(), &information)) return Unreadable(FileKind::Unknown);
  if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Unreadable(FileKind::NotRegular);
  }
  return {.kind = FileKind::Regular,
          .size = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow),
          .replaceable = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0,
          .file = std::make_unique<WindowsFile>(std::move(handle))};
}

}  // namespace

CheckedFile WindowsEnv::OpenForChecking(const std::filesystem::path& path) { return Check(path, 0); }

CheckedFile WindowsEnv::OpenOwnFile(const std::filesystem::path& path) {
  return Check(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::unique_ptr<File> WindowsEnv::OpenForReading(const std::filesystem::path& path) {
  UniqueHandle handle = Open(path, GENERIC_READ, OPEN_EXISTING);
  if (!handle) return nullptr;
  return std::make_unique<WindowsFile>(std::move(handle));
}

std::unique_ptr<File> WindowsEnv::CreateForWriting(const std::filesystem::path& path) {
  if (!MayWrite(path)) return nullptr;
  // What stands at the name is removed as itself (a link goes, its target is never written), then
  // a new file is made, owner-only until it is checked and put in place. Something planted again
  // in between makes CREATE_NEW fail. A read-only file and a folder stay and refuse.
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES && !IsMissing(GetLastError())) return nullptr;
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & FILE_ATTRIBUTE_READONLY) return nullptr;
    const bool link = existing & FILE_ATTRIBUTE_REPARSE_POINT;
    if (existing & FILE_ATTRIBUTE_DIRECTORY) {
      if (!link || !RemoveDirectoryW(path.c_str())) return nullptr;
    } else if (!DeleteFileW(path.c_str())) {
      return nullptr;
    }
  }
  SECURITY_ATTRIBUTES* const ownerOnly = OwnerOnlyAttributes();
  if (!ownerOnly) return nullptr;
  UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, ownerOnly, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle || !IsPlainDiskFile(handle.Get(), !root_.empty())) return nullptr;
  return std::make_unique<WindowsFile>(std::move(handle));
}

TemporaryFile WindowsEnv::CreateTemporaryBeside(const std::filesystem::path& target) {
  if (!MayWrite(target)) return {};
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES && !IsMissing(GetLastError())) return {};
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return {};
  }
  // The new file is owner-only until Replace gives it the folder's inherited access list; the
  // attributes that are not permissions (hidden, system) are carried over from the target.
  const DWORD attributes = existing == INVALID_FILE_ATTRIBUTES
                               ? FILE_ATTRIBUTE_NORMAL
                               : existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  SECURITY_ATTRIBUTES* const ownerOnly = OwnerOnlyAttributes();
  if (!ownerOnly) return {};
  // One name per target, so that what a killed launcher left there is found and goes (removed as
  // itself: a link goes, its target is never written), then made anew, exclusively.
  std::filesystem::path candidate = target;
  candidate += kTemporarySuffix;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueHandle handle(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, ownerOnly, CREATE_NEW,
                                    attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr));
    if (handle) return {std::make_unique<WindowsFile>(std::move(handle)), std::move(candidate)};
    if (GetLastError() != ERROR_FILE_EXISTS || !DeleteFileW(candidate.c_str())) return {};
  }
  return {};
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING is one rename of the file system: readers see the old
// file or the new one. Just before, the file takes the access list a file made in the folder gets. ReplaceFileW is not used: it is several steps that can fail half-way
// (leaving the target under the backup name), and it needs the target to exist.
bool WindowsEnv::Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
                         const std::filesystem::path& target) {
  return temporary && temporary->Close() && MayWrite(temporaryPath) && MayWrite(target) &&
         InheritFolderAccess(temporaryPath) &&
         MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists. Windows renames a
// running program's file, which the self-update relies on.
bool WindowsEnv::RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MayWrite(from) || !MayWrite(to)) return false;
  // A file moved into place takes the access list of the folder, as Replace gives it: a download
  // made owner-only (the new launcher) must not stay readable by one user alone. Left as it is when
  // the system refuses (a file of someone else's, such as the running launcher moved aside): the
  // move does not depend on it.
  InheritFolderAccess(from);
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

bool WindowsEnv::Remove(const std::filesystem::path& path) {
  if (!MayWrite(path)) return false;
  return DeleteFileW(path.c_str()) || IsMissing(GetLastError());
}

}  // namespace vexmor::platform
