#pragma once

#include <windows.h>

namespace vexmor::platform {

// Security attributes that give a new file an access list of its own, protected from the folder's
// inherited entries, so that nothing else can open, change or delete what the launcher writes
// until it is checked and in place. Elevated: Administrators and SYSTEM only, with a High
// integrity label, so that the player's own unelevated programs, which share the player's account,
// are shut out too. Otherwise this process's user only. Null when they cannot be made; creating a
// file with them must then not be attempted.
SECURITY_ATTRIBUTES* NewFileAttributes();

// Gives the file open at `handle` (with WRITE_DAC and WRITE_OWNER access) the access list its
// folder passes on to new files, as a file made in place would have had, and no integrity label of
// its own. False when the file has a second name (kErrorSecondName) or the system refused.
bool InheritFolderAccess(HANDLE handle);

// The launcher runs elevated from its folder every time: its own files (its programs, its settings,
// its logs and crash dumps), once protected, are owned by Administrators, who and SYSTEM may do
// anything with them, and users may only read and run them, whatever the folder passes on.

// Security attributes for a file of the launcher's own that it makes: elevated, the protected
// list; otherwise null, for the folder's list, which the user's own launcher may set no owner
// against.
SECURITY_ATTRIBUTES* OwnFileAttributes();

// Gives the file open at `handle` (with WRITE_DAC and WRITE_OWNER access) the protected list and
// owner in place of any it has; only an elevated process can. False when the file has a second
// name (kErrorSecondName) or the system refused.
bool ProtectOwnFile(HANDLE handle);

// Where the launcher puts a file of its own in place: elevated, ProtectOwnFile; otherwise, as the
// user's own launcher, InheritFolderAccess, so that the folder's other users can still run it.
bool GiveOwnFileAccess(HANDLE handle);

}  // namespace vexmor::platform
