#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {

// A handle opened by OpenBelow, or the system's error code of why not.
struct OpenResult {
  UniqueHandle handle;
  DWORD error = ERROR_SUCCESS;
};

// Opens the entry `name` of the folder open at `folder` (a single name, no separators), never
// following a reparse point at the name: a junction or link there is opened as itself. `options`
// are the system's create options (FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE, ...);
// synchronous access is always asked for. `security` and `fileAttributes` are for what it makes.
OpenResult OpenBelow(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, SECURITY_ATTRIBUTES* security = nullptr,
                     ULONG fileAttributes = FILE_ATTRIBUTE_NORMAL);

// What a rename or a change of access refuses a file with a second name (a hard link) with: a
// link planted beside the launcher's files would carry the change to a file elsewhere.
constexpr DWORD kErrorSecondName = ERROR_TOO_MANY_LINKS;

// Whether the file open at `handle` has this one name only, no hard link elsewhere. False also
// when the system cannot tell.
bool HasOneName(HANDLE handle);

// Renames the file open at `file` (opened with DELETE access) to `name` in the folder open at
// `folder`, replacing what is there when `replace`. ERROR_SUCCESS or the system's error code;
// kErrorSecondName for a file with another name.
DWORD RenameByHandle(HANDLE file, HANDLE folder, std::wstring_view name, bool replace);

// Marks the entry open at `handle` (opened with DELETE access) for removal when it is closed.
// ERROR_SUCCESS or the system's error code.
DWORD RemoveByHandle(HANDLE handle);

// Whether the handle is that of a reparse point (a junction, a symbolic link, a mount point...).
// True also when the system cannot tell: what cannot be checked counts as a link.
bool IsReparsePoint(HANDLE handle);

// Where the handle is open, with links resolved, as the system names it now: the volume's serial
// number and the path on that volume (any length). Empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE handle);

}  // namespace vexmor::platform
