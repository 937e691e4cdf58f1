#pragma once

#include <filesystem>
#include <string>

namespace vexmor::platform {

// Starts program with the command line as the signed-in user would from the desktop: while this
// process runs elevated, the program becomes a child of the desktop shell and gets the shell's
// (unelevated) token, or, when no shell runs, a copy of this process's token without its elevation
// (administrators' group deny-only, no privileges, medium integrity); otherwise it is started as
// usual. No handles are inherited, the program gets a process group of its own and inherits the
// current folder. False when it could not be started, also when no unelevated token could be made:
// a program from the game folder must never run as administrator.
bool StartAsUser(const std::filesystem::path& program, std::wstring commandLine);

// The desktop shell's program (explorer.exe); empty when no shell runs.
std::filesystem::path DesktopShellProgram();

// Whether this process runs elevated (with the administrators' rights unlocked).
bool IsElevated();

}  // namespace vexmor::platform
