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
// its own. False when the system refused.
bool InheritFolderAccess(HANDLE handle);

}  // namespace vexmor::platform
