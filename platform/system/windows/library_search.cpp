// Linked into the launcher program itself, not taken from a library: before main and before any
// static constructor of the program, libraries loaded at run time (the delay-loaded system DLLs,
// what the shell and COM load) are looked up in the system folder only. The program's own folder,
// searched first by default, may be writable by every user, and the launcher runs elevated.
#include <windows.h>

namespace {

[[gnu::constructor(101)]] void LoadLibrariesFromTheSystemFolderOnly() {
  // Without it (systems before Windows 8 without its update) the default order stays; nothing
  // else can be done about it here.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace
