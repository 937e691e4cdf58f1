#pragma once

#include <windows.h>

namespace vexmor::platform {

// Rights on the launcher's folder that let a user change what runs from it: add or remove files
// and folders in it, remove or rename it, change its access list or take it over.
constexpr ACCESS_MASK kChangeFolderRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// Rights on a folder above it that let a user move the folders below aside and put others in their
// place: remove or rename it or what it holds, change its access list or take it over.
constexpr ACCESS_MASK kReplaceFolderRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
// The same for a drive's root, which nobody can remove or rename: a drive that Windows formatted
// lets every user modify its root, and so remove it, which does nothing.
constexpr ACCESS_MASK kReplaceRootRights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// Whether the security descriptor `descriptor` (with its owner and access list) gives any of the
// file rights `rights` to somebody other than Administrators, SYSTEM and TrustedInstaller: through
// an entry that allows them (generic rights mapped to file rights), through no access list at all,
// or by ownership, which lets its owner rewrite the list. Entries that deny are not counted: they
// leave the rights to whoever they do not name. A descriptor the system cannot read gives them.
bool OthersMay(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights);

}  // namespace vexmor::platform
