#pragma once

#include <windows.h>

#include <filesystem>

namespace vexmor::platform {

// Security attributes that give a new file an access list of its own, protected from the folder's
// inherited entries, allowing only this process's user: nobody else can open, change or delete
// what the launcher writes until it is checked and in place. Null when the user cannot be learnt;
// creating a file with them must then not be attempted.
SECURITY_ATTRIBUTES* OwnerOnlyAttributes();

// Gives the file at `path` the access list its folder passes on to new files, as a file made in
// place would have had, dropping the owner-only list. False when the system refused.
bool InheritFolderAccess(const std::filesystem::path& path);

}  // namespace vexmor::platform
