// The file operations of the Windows Env.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/windows/access_lists.h"
#include "platform/system/windows/confined_paths.h"
#include "platform/system/windows/native_files.h"
#include "platform/system/windows/wide_text.h"
#include "platform/system/windows/windows_env.h"
#include "platform/system/windows/windows_file.h"

namespace vexmor::platform {
namespace {

// Others may read, write, rename and delete what the check has open, as with the C run time's own
// opens: the check must not lock the game out of its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A file the engine reads to use it (a patch's reference, mapped) or has made (a download, an
// expansion): others may read it, and it may still be renamed and removed, but nobody may write it
// between its digest and its use.
constexpr DWORD kShareNoWrite = FILE_SHARE_READ | FILE_SHARE_DELETE;
// A folder on the way to an entry: nobody may rename or remove it while an operation works in it.
constexpr DWORD kShareFolder = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// A named pipe at a path must not learn to act as this elevated process: it may identify it only.
constexpr DWORD kQualityOfService = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// What the check learns of a path that gives it no file to read.
CheckedFile Unreadable(FileKind kind) {
  CheckedFile checked;
  checked.kind = kind;
  return checked;
}

UniqueHandle Open(const std::filesystem::path& path, DWORD access, DWORD share, DWORD flags = 0) {
  return UniqueHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | kQualityOfService | flags, nullptr));
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A handle the engine may write through: a file on a disk, not a device, not marked read-only
// (checked rather than trusting the open: Wine, run as root, opens such a file for writing), not a
// link. Confined, also no file with a second name elsewhere (a hard link), whose contents a write
// here would change there.
bool IsPlainDiskFile(HANDLE handle, bool confined) {
  BY_HANDLE_FILE_INFORMATION information{};
  constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & kRefused) == 0 && (!confined || information.nNumberOfLinks <= 1);
}

// The attributes of the entry `name` in `folder`, opened as itself; nullopt when there is none
// (or it cannot even be looked at).
std::optional<DWORD> AttributesOf(HANDLE folder, const std::wstring& name) {
  const OpenResult entry = OpenBelow(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!entry.handle || !GetFileInformationByHandle(entry.handle.Get(), &information)) return std::nullopt;
  return information.dwFileAttributes;
}

// How an attempt on the entry `name` of `folder` that failed with `error` is to be taken. Without
// a folder (the way to it refused), "access denied" is the confinement's and lasts.
AttemptResult Outcome(DWORD error, HANDLE folder, const std::wstring& name) {
  RefusalCause cause = RefusalCause::Other;
  if (error == ERROR_SHARING_VIOLATION) cause = RefusalCause::SharingViolation;
  if (error == ERROR_LOCK_VIOLATION) cause = RefusalCause::LockViolation;
  if (error == ERROR_ACCESS_DENIED) cause = RefusalCause::AccessDenied;
  const auto attributes = cause == RefusalCause::AccessDenied && folder ? AttributesOf(folder, name) : std::nullopt;
  const bool lasting =
      !folder || (attributes && (*attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)));
  SetLastError(error);  // the operation's own error, for whoever reports its failure
  return ClassifyRefusal(cause, lasting);
}

// What stands at path, opened with `flags`; with FILE_FLAG_OPEN_REPARSE_POINT a junction or
// symbolic link is opened as itself and counts as no regular file.
CheckedFile Check(const std::filesystem::path& path, DWORD flags) {
  UniqueHandle handle = Open(path, GENERIC_READ, kShareAll, flags);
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

// A file made by the engine: written, read back and, for a temporary, renamed and given its
// folder's access list by its handle.
constexpr ACCESS_MASK kMadeFileAccess = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;

}  // namespace

HANDLE WindowsEnv::Root() {
  std::lock_guard lock(rootMutex_);
  // The root itself may be a link: the player or the installer chose where it points. Held
  // without delete sharing, so that nobody can rename it and put another folder or a junction at
  // its path while the launcher starts programs and reads files there by their full paths.
  if (!rootHandle_) rootHandle_ = Open(root_, kFolderAccess | SYNCHRONIZE, kShareFolder, FILE_FLAG_BACKUP_SEMANTICS);
  return rootHandle_.Get();
}

bool WindowsEnv::LiesBelowRoot(HANDLE handle) {
  if (root_.empty()) return true;
  const HANDLE root = Root();
  return root && LiesBelow(FinalPathOf(root), FinalPathOf(handle));
}

WindowsEnv::Location WindowsEnv::Locate(const std::filesystem::path& path, bool makeFolders) {
  Location location;
  if (root_.empty()) {
    location.name = path.filename().native();
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = L".";
    UniqueHandle handle = Open(folder, kFolderAccess | SYNCHRONIZE, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    location.error = handle ? ERROR_SUCCESS : GetLastError();
    if (handle) location.folders.push_back(std::move(handle));
    if (location.name.empty() && location.error == ERROR_SUCCESS) location.error = ERROR_INVALID_NAME;
    return location;
  }
  const auto names = NamesBelow(root_, path);
  const HANDLE root = Root();
  if (!names || !root) {
    location.error = ERROR_ACCESS_DENIED;
    return location;
  }
  HANDLE current = root;
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    OpenResult next = OpenBelow(current, (*names)[i], kFolderAccess, kShareFolder, makeFolders ? FILE_OPEN_IF : FILE_OPEN,
                                FILE_DIRECTORY_FILE);
    if (!next.handle || IsReparsePoint(next.handle.Get())) {
      location.error = next.handle ? ERROR_ACCESS_DENIED : next.error;
      location.folders.clear();
      return location;
    }
    current = next.handle.Get();
    location.folders.push_back(std::move(next.handle));
  }
  if (location.folders.empty()) {
    // The entry lies in the root itself: a handle of its own, so the location owns what it holds.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), root, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      location.error = GetLastError();
      return location;
    }
    location.folders.emplace_back(copy);
  } else if (!LiesBelowRoot(current)) {
    location.folders.clear();
    location.error = ERROR_ACCESS_DENIED;
    return location;
  }
  location.name = names->back();
  return location;
}

CheckedFile WindowsEnv::OpenForChecking(const std::filesystem::path& path) { return Check(path, 0); }

CheckedFile WindowsEnv::OpenOwnFile(const std::filesystem::path& path) {
  return Check(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::unique_ptr<File> WindowsEnv::OpenOwnFileForAppending(const std::filesystem::path& path) {
  const Location location = Locate(path);
  if (!location.Folder()) return nullptr;
  // Append access only: the system puts every write at the end. Others may read it (the player
  // sends it), and another launcher may add to it. Made as a file of the launcher's own, which the
  // player can read but only administrators change.
  OpenResult opened = OpenBelow(location.Folder(), location.name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, kShareAll,
                                FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE, OwnFileAttributes());
  if (!opened.handle || !IsPlainDiskFile(opened.handle.Get(), !root_.empty()) || !LiesBelowRoot(opened.handle.Get())) {
    return nullptr;
  }
  return std::make_unique<WindowsFile>(std::move(opened.handle));
}

std::unique_ptr<File> WindowsEnv::OpenForReading(const std::filesystem::path& path) {
  UniqueHandle handle = Open(path, GENERIC_READ, kShareNoWrite);
  if (!handle) return nullptr;
  return std::make_unique<WindowsFile>(std::move(handle));
}

std::unique_ptr<File> WindowsEnv::OpenHeld(const std::filesystem::path& path) {
  std::unique_ptr<File> held;
  Retrying([&] {
    const Location location = Locate(path);
    if (!location.Folder()) return Outcome(location.error, nullptr, {});
    // Delete access, so that it can be renamed through this handle; not shared, so that nobody
    // else can rename or remove it meanwhile.
    OpenResult opened = OpenBelow(location.Folder(), location.name, GENERIC_READ | DELETE | WRITE_DAC | WRITE_OWNER,
                                  FILE_SHARE_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (!opened.handle) return Outcome(opened.error, location.Folder(), location.name);
    if (!IsPlainDiskFile(opened.handle.Get(), !root_.empty()) || !LiesBelowRoot(opened.handle.Get())) {
      return AttemptResult::Failed;
    }
    held = std::make_unique<WindowsFile>(std::move(opened.handle));
    return AttemptResult::Done;
  });
  return held;
}

// By the held handle: what is renamed, protected and then started from the new name is the file
// that was read through it.
bool WindowsEnv::RenameHeld(File& held, const std::filesystem::path&, const std::filesystem::path& to) {
  auto* file = dynamic_cast<WindowsFile*>(&held);
  if (!file || !file->Handle()) return false;
  return Retrying([&] {
    const Location destination = Locate(to);
    if (!destination.Folder()) return Outcome(destination.error, nullptr, {});
    if (!GiveOwnFileAccess(file->Handle())) return AttemptResult::Failed;
    const DWORD renamed = RenameByHandle(file->Handle(), destination.Folder(), destination.name, false);
    return renamed == ERROR_SUCCESS ? AttemptResult::Done : Outcome(renamed, destination.Folder(), destination.name);
  });
}

std::unique_ptr<File> WindowsEnv::CreateForWriting(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES* const attributes = NewFileAttributes();
  if (!attributes) return nullptr;
  const bool confined = !root_.empty();
  std::unique_ptr<File> made;
  Retrying([&] {
    const Location location = Locate(path);
    if (!location.Folder()) return Outcome(location.error, nullptr, {});
    // What stands at the name is removed as itself (a link goes, its target is never written), then
    // a new file is made. Something planted again in between makes the create fail. A read-only
    // file and a folder stay and refuse.
    OpenResult existing =
        OpenBelow(location.Folder(), location.name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    if (existing.handle) {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(existing.handle.Get(), &information)) return AttemptResult::Failed;
      const DWORD kind = information.dwFileAttributes;
      if ((kind & FILE_ATTRIBUTE_READONLY) ||
          ((kind & FILE_ATTRIBUTE_DIRECTORY) && !(kind & FILE_ATTRIBUTE_REPARSE_POINT))) {
        return AttemptResult::Failed;
      }
      const DWORD removed = RemoveByHandle(existing.handle.Get());
      if (removed != ERROR_SUCCESS) return Outcome(removed, location.Folder(), location.name);
      existing.handle.Reset();  // gone with its last handle
    } else if (!IsMissing(existing.error)) {
      return Outcome(existing.error, location.Folder(), location.name);
    }
    OpenResult created = OpenBelow(location.Folder(), location.name, kMadeFileAccess, kShareNoWrite, FILE_CREATE,
                                   FILE_NON_DIRECTORY_FILE, attributes);
    if (!created.handle) {
      // Another program still holding the file removed above keeps its name until it lets go.
      return created.error == ERROR_ALREADY_EXISTS || created.error == ERROR_FILE_EXISTS
                 ? AttemptResult::Failed
                 : Outcome(created.error, location.Folder(), location.name);
    }
    if (!IsPlainDiskFile(created.handle.Get(), confined) || !LiesBelowRoot(created.handle.Get())) {
      RemoveByHandle(created.handle.Get());  // nothing of it may stay; a failure leaves an empty file
      return AttemptResult::Failed;
    }
    made = std::make_unique<WindowsFile>(std::move(created.handle));
    return AttemptResult::Done;
  });
  return made;
}

TemporaryFile WindowsEnv::CreateTemporaryBeside(const std::filesystem::path& target) {
  SECURITY_ATTRIBUTES* const attributes = NewFileAttributes();
  if (!attributes) return {};
  TemporaryFile made;
  Retrying([&] {
    const Location location = Locate(target);
    if (!location.Folder()) return Outcome(location.error, nullptr, {});
    const OpenResult existing =
        OpenBelow(location.Folder(), location.name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    BY_HANDLE_FILE_INFORMATION information{};
    if (existing.handle && !GetFileInformationByHandle(existing.handle.Get(), &information)) {
      return AttemptResult::Failed;
    }
    if (!existing.handle && !IsMissing(existing.error)) return Outcome(existing.error, location.Folder(), location.name);
    constexpr DWORD kRefused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (information.dwFileAttributes & kRefused) return AttemptResult::Failed;
    // The attributes that are not permissions (hidden, system) are carried over from the target.
    const DWORD kept =
        information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    // One name per target, so that what a killed launcher left there is found and goes (removed
    // as itself: a link goes, its target is never written), then made anew, exclusively.
    const std::wstring name = location.name + Utf8ToWide(kTemporarySuffix);
    for (int attempt = 0; attempt < 2; ++attempt) {
      OpenResult created = OpenBelow(location.Folder(), name, kMadeFileAccess, kShareNoWrite, FILE_CREATE,
                                     FILE_NON_DIRECTORY_FILE, attributes, kept ? kept : FILE_ATTRIBUTE_NORMAL);
      if (created.error == ERROR_ALREADY_EXISTS || created.error == ERROR_FILE_EXISTS) {
        const OpenResult leftover = OpenBelow(location.Folder(), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                              FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        if (!leftover.handle || RemoveByHandle(leftover.handle.Get()) != ERROR_SUCCESS) return AttemptResult::Failed;
        continue;
      }
      if (!created.handle) return Outcome(created.error, location.Folder(), location.name);
      if (!LiesBelowRoot(created.handle.Get())) {
        RemoveByHandle(created.handle.Get());
        return AttemptResult::Failed;
      }
      std::filesystem::path path = target;
      path.replace_filename(name);
      made = {std::make_unique<WindowsFile>(std::move(created.handle)), std::move(path)};
      return AttemptResult::Done;
    }
    return AttemptResult::Failed;
  });
  return made;
}

// The temporary is renamed over the target by its own handle, one rename of the file system:
// readers see the old file or the new one, and nothing swapped in at its name meanwhile is moved
// instead. Just before, it takes the access list a file made in the folder gets. ReplaceFileW is
// not used: it is several steps that can fail half-way (leaving the target under the backup name),
// and it needs the target to exist.
bool WindowsEnv::Replace(std::unique_ptr<File> temporary, const std::filesystem::path&,
                         const std::filesystem::path& target) {
  auto* file = dynamic_cast<WindowsFile*>(temporary.get());
  if (!file || !file->Handle()) return false;
  const bool replaced = Retrying([&] {
    const Location location = Locate(target);
    if (!location.Folder()) return Outcome(location.error, nullptr, {});
    if (!InheritFolderAccess(file->Handle())) return AttemptResult::Failed;
    const DWORD renamed = RenameByHandle(file->Handle(), location.Folder(), location.name, true);
    return renamed == ERROR_SUCCESS ? AttemptResult::Done : Outcome(renamed, location.Folder(), location.name);
  });
  // Windows reports a write that failed at the write or the flush, not when the handle is closed:
  // closing here only lets go of the file, in its place or not.
  return file->Close() && replaced;
}

// Renamed by a handle of the file itself, so that what is moved is what was looked at. Never over
// an existing file. Windows renames a running program's file, which the self-update relies on.
bool WindowsEnv::RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return Retrying([&] {
    const Location source = Locate(from);
    if (!source.Folder()) return Outcome(source.error, nullptr, {});
    OpenResult file = OpenBelow(source.Folder(), source.name, DELETE | FILE_READ_ATTRIBUTES | WRITE_DAC | WRITE_OWNER,
                                kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    bool canSetAccess = true;
    if (file.error == ERROR_ACCESS_DENIED) {
      canSetAccess = false;  // a file of someone else's, such as the running launcher moved aside
      file = OpenBelow(source.Folder(), source.name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                       FILE_NON_DIRECTORY_FILE);
    }
    if (!file.handle) return Outcome(file.error, source.Folder(), source.name);
    if (IsReparsePoint(file.handle.Get())) return AttemptResult::Failed;
    if (!HasOneName(file.handle.Get())) {
      SetLastError(kErrorSecondName);
      return AttemptResult::Failed;
    }
    const Location destination = Locate(to);
    if (!destination.Folder()) return Outcome(destination.error, nullptr, {});
    // A file moved into place takes the access list of the folder, as Replace gives it: a download
    // made for administrators only (the new launcher) must not stay so. Left as it is when the
    // system refuses: the move does not depend on it.
    if (canSetAccess) InheritFolderAccess(file.handle.Get());
    const DWORD renamed = RenameByHandle(file.handle.Get(), destination.Folder(), destination.name, false);
    return renamed == ERROR_SUCCESS ? AttemptResult::Done : Outcome(renamed, source.Folder(), source.name);
  });
}

bool WindowsEnv::Remove(const std::filesystem::path& path) {
  return Retrying([&] {
    const Location location = Locate(path);
    if (!location.Folder()) {
      return IsMissing(location.error) ? AttemptResult::Done : Outcome(location.error, nullptr, {});
    }
    const OpenResult file = OpenBelow(location.Folder(), location.name, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                      FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (!file.handle) {
      return IsMissing(file.error) ? AttemptResult::Done : Outcome(file.error, location.Folder(), location.name);
    }
    const DWORD removed = RemoveByHandle(file.handle.Get());
    return removed == ERROR_SUCCESS ? AttemptResult::Done : Outcome(removed, location.Folder(), location.name);
  });
}

bool WindowsEnv::CreateFolder(const std::filesystem::path& folder) {
  const auto IsFolder = [&] {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  // The root and what lies above or beside it are never made here, only found.
  if (root_.empty() ? !folder.has_filename() : !NamesBelow(root_, folder)) return IsFolder();
  const Location location = Locate(folder, true);
  if (!location.Folder()) return false;
  const OpenResult made = OpenBelow(location.Folder(), location.name, kFolderAccess, kShareAll, FILE_OPEN_IF,
                                    FILE_DIRECTORY_FILE);
  return made.handle && (root_.empty() || (!IsReparsePoint(made.handle.Get()) && LiesBelowRoot(made.handle.Get())));
}

}  // namespace vexmor::platform
